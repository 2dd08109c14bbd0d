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
  // round trip with it; their failure is raised by that command (or by
  // Commit). So are the statements of QueryLater and ExecuteLater, which
  // TakeLater sends (with whatever else is held) when their rows are
  // wanted first.
  //
  // Writers queue on the rows they change, so `for_writing` changes nothing.
  std::shared_ptr<LaterResult> QueryLater(std::string_view sql,
                                          const std::vector<BoundParameter>& params) override;
  void ExecuteLater(std::string_view sql, const std::vector<BoundParameter>& params) override;
  std::unique_ptr<Cursor> TakeLater(LaterResult& result) override;
  // Held statements go out with the next command, in its round trip.
  void SendHeld() override {}
  void DropHeld() override;
  void Settle() override;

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
  // A statement held until the next command or until its rows are wanted:
  // one without parameters, sent as its text, or a prepared one with its
  // values.
  struct HeldStatement {
    std::string text;                  // sent as it is; or, with `prepare`, prepared as `prepared`
    std::string prepared;              // the prepared statement's name
    bool prepare = false;              // new: prepared in the batch, ahead of its run
    std::vector<std::uint32_t> types;  // the parameter types it is prepared with
    bool run = true;                   // false: only prepared, for the command sent after the batch
    std::vector<BoundParameter> params;
    std::unique_ptr<PostgresParameters> values;  // points into params
    std::shared_ptr<LaterResult> result;         // null: nobody reads its rows
    bool later = false;                          // held by QueryLater or ExecuteLater

    // The preparation of a new statement that the command after the batch
    // runs.
    static std::unique_ptr<HeldStatement> ToPrepare(std::string name, std::string text,
                                                    std::vector<std::uint32_t> types) {
      auto held = std::make_unique<HeldStatement>();
      held->prepared = std::move(name);
      held->text = std::move(text);
      held->types = std::move(types);
      held->prepare = true;
      held->run = false;
      return held;
    }
    static std::unique_ptr<HeldStatement> OfText(std::string_view text) {
      auto held = std::make_unique<HeldStatement>();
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
  // Holds `sql` with `params` (one statement) for QueryLater and
  // ExecuteLater.
  void Hold(std::string_view sql, const std::vector<BoundParameter>& params,
            std::shared_ptr<LaterResult> result);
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
  // The same, keeping a failure to be raised in its turn (see QueryLater).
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
  // The failure of a statement sent ahead of time: raised by every command
  // until the transaction ends, and by TakeLater of a statement held after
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
