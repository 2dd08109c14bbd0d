// The database provider interface: what the ADO layer needs from a database
// client library. Three providers implement it (native SQLite, ODBC, native
// PostgreSQL); only they include a client library header.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ado/CompactRows.h"
#include "runtime/TransactionResource.h"
#include "values/ComError.h"
#include "values/Variant.h"

namespace fa {

// One diagnostic record of the database (an ADO Error).
struct DiagnosticRecord {
  std::int32_t number = 0;  // the ADO error number the record maps to
  std::string source;       // the provider, e.g. "SQLite provider"
  std::string description;  // the database's message
  std::int32_t native_error = 0;
  std::string sql_state;  // five characters; "HY000" when the engine gives none
};

// A failure reported by a provider: every diagnostic record of the failing
// call, the first one being the one that counts. What() is the first record.
class DatabaseError : public ComError {
 public:
  explicit DatabaseError(std::vector<DiagnosticRecord> records);
  [[nodiscard]] const std::vector<DiagnosticRecord>& Records() const { return records_; }

 private:
  std::vector<DiagnosticRecord> records_;
};

// What a held statement (Session::Hold) raises when its transaction ended
// before it ran.
DatabaseError DroppedWithTransaction(const std::string& source);

// The ADO error number for an SQLSTATE; the one place where SQLSTATEs are
// sorted into kinds.
std::int32_t AdoNumberForSqlState(std::string_view sql_state);

// A statement parameter: the value and the ADO type and size that the
// Command's parameter declared (0 when none was declared).
struct BoundParameter {
  Variant value;
  std::int32_t ado_type = 0;
  std::int32_t size = 0;
};

struct ColumnInfo {
  std::string name;         // as the database reports it
  VarType type = VT_EMPTY;  // the type the column's values come as
};

// The rows of one statement, fetched forward as they come. A cursor keeps
// its session busy until it is destroyed.
class Cursor {
 public:
  virtual ~Cursor() = default;
  [[nodiscard]] virtual const std::vector<ColumnInfo>& Columns() const = 0;
  // Reads the next row into `row` (one value per column). Returns false at
  // the end. Raises DatabaseError.
  bool Fetch(std::vector<Variant>& row) {
    row.clear();
    return FetchAppend(row);
  }
  // Appends the next row's values to `values`, which lets a reader that
  // keeps every row build each value where it stays. Returns false at the
  // end, `values` unchanged. Raises DatabaseError.
  virtual bool FetchAppend(std::vector<Variant>& values) = 0;
  // Whether the cursor writes its rows into compact rows itself, without
  // building each value first; a reader that keeps every row then uses
  // FetchCompact.
  [[nodiscard]] virtual bool FillsCompactRows() const { return false; }
  // Appends the next row to `rows` (BeginRow, then a value per column).
  // Returns false at the end, `rows` unchanged. REQUIRES: FillsCompactRows.
  virtual bool FetchCompact(CompactRows& rows);
};

// How a statement is held (Session::Hold).
enum class HeldKind {
  kRows,    // its rows are read later, with TakeHeld
  kEffect,  // it runs for its effect; its count is not told
  // A read that must not wait for a lock, nor make anything wait: where
  // the session's transaction has not begun on the server yet (its BEGIN
  // waits for the first statement, and takes the write lock), it runs now,
  // ahead of that BEGIN; otherwise it is held as kRows is. Sessions whose
  // BEGIN takes no lock hold it as kRows.
  kRowsAheadOfLocks,
};

// The answer of a held statement, filled in when the session has run it:
// its rows, or the failure that its caller gets (its own, or that of a
// statement held before it).
struct HeldAnswer {
  bool done = false;
  std::unique_ptr<Cursor> rows;
  std::optional<DatabaseError> failure;
};

// One database session (connection). Used by one thread at a time.
class Session : public TransactionResource {
 public:
  // Runs one statement (a batch where the engine takes one) and returns the
  // cursor of its rows; a statement that returns no rows gives a cursor
  // with no columns. Raises DatabaseError.
  virtual std::unique_ptr<Cursor> Query(std::string_view sql,
                                        const std::vector<BoundParameter>& params) = 0;
  // Query for a caller that keeps every row anyway (a client-side cursor):
  // a provider that streams rows may fetch them in one piece instead.
  virtual std::unique_ptr<Cursor> QueryWhole(std::string_view sql,
                                             const std::vector<BoundParameter>& params) {
    return Query(sql, params);
  }
  // Runs a statement or a batch of statements and returns the rows changed
  // by the last one that reports a count (-1 when none does).
  virtual std::int64_t Execute(std::string_view sql, const std::vector<BoundParameter>& params) = 0;

  // Held statements: statements of a transaction whose answers are not
  // needed at once. The session holds them, in order, and may send them
  // together with the next statement that needs an answer, so that several
  // cost one exchange with the server; each engine has one way of doing so
  // (HeldInTurn runs them one by one, PostgreSQL pipelines them).
  // Failures come as if each statement had run in its turn: a held
  // statement's failure is raised by TakeHeld of that statement or of any
  // held after it, else by the next other command (which then does not
  // run), and the statements held after a failed one never take effect.
  // A held statement's failure is raised again by every later command
  // until the transaction ends, so that a caller that lets one failure
  // pass cannot commit what it spoilt. Until its turn nothing held is
  // looked at: a caller may hold a statement that only matters when a
  // check before it passes, and raise the check's refusal without the
  // statement's failure getting in the way. Outside a transaction they run
  // at once. Raise DatabaseError.
  //
  // Holds `sql` as `kind` says; the answer of a kEffect statement holds
  // nothing to read.
  virtual std::shared_ptr<HeldAnswer> Hold(HeldKind kind, std::string_view sql,
                                           const std::vector<BoundParameter>& params) = 0;
  // The rows of a held statement, once only; sends what is held up to it.
  virtual std::unique_ptr<Cursor> TakeHeld(HeldAnswer& answer) = 0;
  // Runs what is held, ahead of another command; the connection calls it
  // before each. A session that sends held statements with the next
  // command does nothing here.
  virtual void SendHeld() = 0;
  // Sends what is held now and raises the first failure among it: for a
  // call that ends inside a longer transaction, whose statements must not
  // fail in the next call's name.
  void FlushHeld() override = 0;
  // Forgets what is held, and a held statement's failure: the transaction
  // ends without it. Whoever rolls back calls it (as ForgetSettings).
  virtual void DropHeld() = 0;

  // Transactions. `for_writing` asks the engine to take the write lock at
  // once where it otherwise would upgrade later (SQLite), so that two
  // writers queue instead of failing.
  virtual void Begin(bool for_writing) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  [[nodiscard]] virtual bool InTransaction() const = 0;
  // A batch (Transaction::Kind::kBatch) enlists the session for a reading
  // call: CommitWork sends what is still held and ends the batch,
  // AbandonWork forgets it.
  void BeginBatch() {
    in_batch_ = true;
    StartBatch();
  }

  // The product's name ("SQLite", "PostgreSQL", "Microsoft SQL Server")
  // and its properties under their OLE DB names ("DBMS Name", "DBMS
  // Version", "Like Escape Clause", ...); absent when not reported.
  [[nodiscard]] virtual std::string ProductName() = 0;
  [[nodiscard]] virtual std::map<std::string, Variant> Properties() = 0;

  // False once the session cannot be used again (lost server, broken
  // connection); a pool drops such sessions.
  [[nodiscard]] virtual bool Healthy() const = 0;
  // Healthy, and for a session that sat idle (in a pool), also not left by
  // a server that went away meanwhile; checked without waiting.
  [[nodiscard]] virtual bool StillConnected() { return Healthy(); }
  // Whether a failed statement ends the whole transaction it runs in (as
  // on PostgreSQL), so that work meant to survive a failure needs a
  // savepoint before it.
  [[nodiscard]] virtual bool FailureEndsTransaction() const { return false; }

  // The session settings (SET statements) applied on it, by name, so that a
  // connection that takes the session again need not send them again. A
  // rollback undoes the settings made in its transaction: whoever rolls
  // back calls ForgetSettings.
  [[nodiscard]] bool HasSetting(const std::string& name, const std::string& statement) const {
    const auto found = settings_.find(name);
    return found != settings_.end() && found->second == statement;
  }
  void NoteSetting(const std::string& name, const std::string& statement) {
    settings_[name] = statement;
  }
  void ForgetSettings() { settings_.clear(); }

  // A session enlisted in a transaction: held statements sent before the
  // commit; settings and held statements forgotten with a rollback, which
  // a session that cannot end its transaction leaves to the pool (it drops
  // a session still in one).
  void CommitWork() final;
  void AbandonWork() noexcept final;

 protected:
  // What a batch asks of the engine, each its cheapest way of running a
  // reading call's few statements: where a pipeline without a transaction
  // block runs as one implicit transaction (PostgreSQL), statements held
  // outside a transaction wait as a transaction's do, so that the access
  // check and the read cost one exchange; where each statement outside a
  // transaction takes and drops the file's read lock (SQLite), one read
  // transaction spans them. Engines that gain nothing do nothing.
  virtual void StartBatch() {}
  // Ends the batch after its last statement. Raises what ending it raises.
  virtual void CommitBatch() {}
  // Ends the batch, undoing what it began; never throws.
  virtual void AbandonBatch() noexcept {}

 private:
  std::map<std::string, std::string> settings_;
  bool in_batch_ = false;
};
// The answer of `sql` run on `session` now, its rows read whole; a
// failure is kept in the answer: what a held statement gives outside a
// transaction.
std::shared_ptr<HeldAnswer> AnswerNow(Session& session, std::string_view sql,
                                      const std::vector<BoundParameter>& params);
// The rows of an answer that is in, once only. Raises its failure, or
// DroppedWithTransaction when the statement never ran.
std::unique_ptr<Cursor> TakeRows(HeldAnswer& answer);

// Opens sessions from a connection string. Implementations are stateless
// and safe to share across threads.
class Provider {
 public:
  virtual ~Provider() = default;
  // REQUIRES: `connect_string` is meant for this provider (see ForConnectString).
  // Raises DatabaseError when the database cannot be reached.
  virtual std::unique_ptr<Session> Open(const std::string& connect_string) = 0;

  // The provider that `connect_string` names (ProviderFactory). Defined with
  // the providers, which this layer reaches at link time only; it never
  // includes a provider's header.
  static Provider& ForConnectString(const std::string& connect_string);

  // Asks the server of every connection this process holds to cancel the
  // statement it runs now, so that a call waiting on the server (for a
  // lock, say) fails at once and its transaction rolls back: how a
  // stopping service ends the calls that outlived its wait. Any thread.
  static void CancelRunningStatements() noexcept;
};

}  // namespace fa
