// A session on a PostgreSQL server over libpq. Statements with "?" markers
// run as server-side prepared statements, kept per session; text without
// markers runs as it is (it may hold several statements).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ado/Provider.h"
#include "providers/PostgresConnection.h"
#include "providers/PostgresParameters.h"
#include "providers/PostgresSqlText.h"
#include "providers/PostgresStatementCache.h"

namespace fa {

class PostgresParameters;

class PostgresSession : public Session {
 public:
  // Takes an open connection and settles the session settings that value
  // reading relies on (ISO dates). Raises DatabaseError.
  explicit PostgresSession(std::shared_ptr<PostgresConnection> connection);

  // Text without markers runs as it is and the cursor reads the first of
  // its results that has columns. A batch with markers is split into its
  // statements, each run with its share of `params` in order; the cursor
  // reads the last one's rows. Rows come as they are fetched; another
  // command on the session first reads the rest of them into memory.
  std::unique_ptr<Cursor> Query(std::string_view sql,
                                const std::vector<BoundParameter>& params) override;
  std::unique_ptr<Cursor> QueryWhole(std::string_view sql,
                                     const std::vector<BoundParameter>& params) override;
  // Rows counted are those a statement changed: a query's own rows are not.
  std::int64_t Execute(std::string_view sql, const std::vector<BoundParameter>& params) override;

  // In a transaction, statements whose replies the caller does not read
  // (SAVEPOINT, RELEASE, LOCK, transaction characteristics, and the BEGIN
  // of Begin itself) are held and sent ahead of the next command, in one
  // pipeline with it; their failure is raised by that command (or by
  // Commit). So are the statements of Hold, which TakeHeld sends (with
  // whatever else is held) when their rows are wanted first. A read ahead
  // of the locks is held as any other: the server's BEGIN takes no lock.
  //
  // Writers queue on the rows they change, so `for_writing` changes nothing.
  std::shared_ptr<HeldAnswer> Hold(HeldKind kind, std::string_view sql,
                                   const std::vector<BoundParameter>& params) override;
  std::unique_ptr<Cursor> TakeHeld(HeldAnswer& answer) override;
  // Held statements go out with the next command, in its pipeline.
  void SendHeld() override {}
  void FlushHeld() override;
  void DropHeld() override;

  void Begin(bool for_writing) override;
  // Raises DatabaseError (SQLSTATE 25P02) when a failed statement left the
  // transaction in error: the server then rolls it back instead.
  void Commit() override;
  void Rollback() override;
  [[nodiscard]] bool InTransaction() const override {
    return begin_deferred_ || connection_->InTransaction();
  }

  [[nodiscard]] std::string ProductName() override { return "PostgreSQL"; }
  [[nodiscard]] std::map<std::string, Variant> Properties() override;
  [[nodiscard]] bool Healthy() const override { return connection_->Healthy(); }
  [[nodiscard]] bool StillConnected() override { return connection_->Probe(); }
  [[nodiscard]] bool FailureEndsTransaction() const override { return true; }

 protected:
  // In a batch the statements of Hold wait outside a transaction too: the
  // pipeline they go out in, up to its sync, is one implicit transaction,
  // which at READ COMMITTED reads what the statements one by one would.
  void StartBatch() override { batching_ = true; }
  void CommitBatch() override { batching_ = false; }
  void AbandonBatch() noexcept override { batching_ = false; }

 private:
  // One statement of a batch with markers, and its share of the parameters.
  struct Part {
    const MarkedStatement* statement;
    std::span<const BoundParameter> params;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };

  [[nodiscard]] bool BackslashEscapes() const;
  // Whether `sql` (run without parameters) may be held until the next
  // command: in a transaction, one statement that changes nothing the
  // client reads.
  [[nodiscard]] bool Deferrable(std::string_view sql);
  void StartCommand() { connection_->StartCommand(begin_deferred_); }
  // A statement held until the next command or until its rows are wanted.
  struct HeldStatement {
    enum class Kind {
      kSessionText,    // the session's own (BEGIN, SAVEPOINT, SET, DEALLOCATE)
      kCallerText,     // a caller's, without values, sent as its text
      kRunPrepared,    // a caller's, run as a prepared statement kept already
      kPrepareAndRun,  // a caller's, prepared in the pipeline ahead of its run
      kPrepareOnly,    // a new prepared statement for the command after the pipeline
    };
    Kind kind = Kind::kSessionText;
    std::string text;                  // sent as it is, or prepared (kPrepare...)
    std::string prepared;              // the prepared statement's name
    std::vector<std::uint32_t> types;  // the parameter types it is prepared with
    std::vector<BoundParameter> params;
    std::unique_ptr<PostgresParameters> values;  // points into params
    std::shared_ptr<HeldAnswer> answer;          // null: nobody reads its rows

    [[nodiscard]] bool Prepares() const {
      return kind == Kind::kPrepareAndRun || kind == Kind::kPrepareOnly;
    }
    [[nodiscard]] bool Runs() const { return kind != Kind::kPrepareOnly; }
    [[nodiscard]] bool RunsPrepared() const {
      return kind == Kind::kRunPrepared || kind == Kind::kPrepareAndRun;
    }
    [[nodiscard]] bool HeldByCaller() const { return kind == Kind::kCallerText || RunsPrepared(); }

    static std::unique_ptr<HeldStatement> ToPrepare(std::string name, std::string text,
                                                    std::vector<std::uint32_t> types) {
      auto held = std::make_unique<HeldStatement>();
      held->kind = Kind::kPrepareOnly;
      held->prepared = std::move(name);
      held->text = std::move(text);
      held->types = std::move(types);
      return held;
    }
    static std::unique_ptr<HeldStatement> OfText(std::string_view text,
                                                 Kind kind = Kind::kSessionText) {
      auto held = std::make_unique<HeldStatement>();
      held->kind = kind;
      held->text = std::string(text);
      return held;
    }
  };

  // Forgets the prepared statement `name` after `failure` when the failure
  // says its plan no longer fits the tables (their shape changed since it
  // was prepared): it would fail so for good. The server's copy is
  // deallocated with the next batch, and every session starts its next
  // transaction on fresh statements (the same change may have spoilt
  // theirs). Whether it was such a failure.
  bool ForgetIfStale(const std::string& name, const DatabaseError& failure);
  // The prepared statement's name for `text` with `types`, to be run in
  // the next batch; `*fresh`: it must be prepared there too. A statement
  // the cache lets go for it is deallocated in that batch.
  std::string NameInBatch(const std::string& text, const std::vector<std::uint32_t>& types,
                          bool* fresh);
  // Holds `sql` with `params` (one statement) for Hold.
  void Enqueue(std::string_view sql, const std::vector<BoundParameter>& params,
               std::shared_ptr<HeldAnswer> answer);
  // Sends the held statements ahead of the command that `send` sends, and
  // reads their replies; raises the first failure among them.
  template <typename Send>
  void SendAfterDeferred(Send send);
  // Sends the held statements and the command that `send` sends (if any) in
  // one batch, reads the held ones' replies into their results and returns
  // the first failure among them.
  template <typename Send>
  std::optional<DatabaseError> SendBatch(Send send);
  // Sends the held statements on their own, raising the first failure.
  void FlushDeferred();
  // The same, keeping a failure to be raised in its turn (see Session::Hold).
  void SendHeldAlone();
  // Raises the failure of a statement sent ahead of time, which every
  // command after it in the transaction comes after.
  void RaiseHeldFailure();
  void DropHeldStatements(const DatabaseError& reason);
  // The results of the command just sent, all read: the last one, or the
  // first failure raised.
  PgResultPtr LastResult();
  // The statements of `sql` with their markers numbered, worked out once
  // per text: the same few texts run again and again. Valid until the next
  // call.
  const std::vector<MarkedStatement>& Analyzed(std::string_view sql);
  [[nodiscard]] static std::vector<Part> SplitIntoParts(
      const std::vector<MarkedStatement>& statements, const std::vector<BoundParameter>& params);
  std::int64_t ExecuteText(std::string_view sql);
  std::int64_t ExecutePart(const Part& part);
  std::unique_ptr<Cursor> QueryPart(const Part& part, bool may_cancel);
  // Runs `run` with the name of the part's prepared statement; once more on
  // a fresh one when the kept one's plan no longer fits the tables.
  template <typename Run>
  PgResultPtr WithPrepared(const Part& part, const PostgresParameters& values, Run run);
  // The command just sent: single-row mode, then its first result that has
  // columns (null when none has). Raises DatabaseError.
  PgResultPtr FirstResultWithColumns();

  std::shared_ptr<PostgresConnection> connection_;
  std::vector<std::unique_ptr<HeldStatement>> deferred_;  // held statements, in order
  bool begin_deferred_ = false;                           // a BEGIN is among them
  bool batching_ = false;                                 // see StartBatch
  // The failure of a statement sent ahead of time: raised by every command
  // until the transaction ends, and by TakeHeld of a statement held after
  // it, so that a caller that lets one failure pass (a log entry's guard)
  // cannot commit the transaction it spoilt.
  std::optional<DatabaseError> held_failure_;
  // Set while QueryWhole runs: the rows come in one result, not one by one.
  bool whole_results_ = false;
  PostgresStatementCache statements_;
  // Prepared statements forgotten as stale, deallocated with the next batch.
  std::vector<std::string> stale_;
  std::unordered_map<std::string, std::vector<MarkedStatement>, TextHash, std::equal_to<>>
      analyzed_;
  bool analyzed_with_backslash_escapes_ = false;
};

}  // namespace fa
