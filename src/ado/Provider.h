// The database provider interface: what the ADO layer needs from a database
// client library. Three providers implement it (native SQLite, ODBC, native
// PostgreSQL); only they include a client library header.
#pragma once

#include <cstdint>
#include <deque>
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

// What a statement held for later (Session::QueryLater) raises when its
// transaction ended before it ran.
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

// The answer of a statement sent with Session::QueryLater, filled in when
// the session has run it: its rows, or the failure that its caller gets
// (its own, or that of a statement held before it).
struct LaterResult {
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

  // Statements of a transaction whose answers are not needed at once:
  // QueryLater's rows are read with TakeLater, ExecuteLater's statement
  // runs for its effect (its count is not told). The session holds them,
  // in order, and may send them together with the next statement that
  // needs an answer, so that several cost one exchange with the server.
  // Failures come as if each statement had run in its turn: a held
  // statement's failure is raised by TakeLater of that statement or of any
  // held after it, else by the next other command (which then does not
  // run), and the statements held after a failed one never take effect.
  // A held statement's failure is raised again by every later command
  // (SendHeld) until the transaction ends, so that a caller that lets one
  // failure pass cannot commit what it spoilt. Until its turn nothing held
  // is looked at: a caller may hold a statement
  // that only matters when a check before it passes, and raise the
  // check's refusal without the statement's failure getting in the way.
  // Outside a transaction they run at once. Raise DatabaseError.
  virtual std::shared_ptr<LaterResult> QueryLater(std::string_view sql,
                                                  const std::vector<BoundParameter>& params);
  virtual void ExecuteLater(std::string_view sql, const std::vector<BoundParameter>& params);
  // A read that must not wait for a lock, nor make anything wait: where
  // the session's transaction has not begun on the server yet (its BEGIN
  // waits for the first statement, and takes the write lock), it runs now,
  // ahead of that BEGIN; otherwise it is held as QueryLater holds it.
  // Sessions whose BEGIN takes no lock keep this default.
  virtual std::shared_ptr<LaterResult> QueryAhead(std::string_view sql,
                                                  const std::vector<BoundParameter>& params) {
    return QueryLater(sql, params);
  }
  // The rows of a statement held by QueryLater, once only.
  virtual std::unique_ptr<Cursor> TakeLater(LaterResult& result);
  // Runs what is held, ahead of another command; the connection calls it
  // before each. Sessions that send held statements with the next command
  // need not.
  virtual void SendHeld();
  // Forgets what is held, and a held statement's failure: the transaction
  // ends without it. Whoever rolls back calls it (as ForgetSettings).
  virtual void DropHeld();
  // Sends what QueryLater and ExecuteLater hold, now, and raises the first
  // failure among them: for a call that ends inside a longer transaction,
  // whose statements must not fail in the next call's name.
  virtual void Settle() { SendHeld(); }

  // Transactions. `for_writing` asks the engine to take the write lock at
  // once where it otherwise would upgrade later (SQLite), so that two
  // writers queue instead of failing.
  virtual void Begin(bool for_writing) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  [[nodiscard]] virtual bool InTransaction() const = 0;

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
  void SettleCall() final { Settle(); }
  void CommitWork() final;
  void AbandonWork() noexcept final;

 protected:
  // The rows of `sql`, read whole now; a failure is kept in the result.
  std::shared_ptr<LaterResult> QueryNow(std::string_view sql,
                                        const std::vector<BoundParameter>& params);
  // QueryAhead for a session whose transaction's BEGIN waits in
  // `pending_begin` (null once sent): the read runs now, outside the
  // transaction, while it waits; it is held as QueryLater holds it after.
  std::shared_ptr<LaterResult> QueryAheadOfBegin(const char*& pending_begin, std::string_view sql,
                                                 const std::vector<BoundParameter>& params);

 private:
  struct Held {
    std::string sql;
    std::vector<BoundParameter> params;
    std::shared_ptr<LaterResult> result;  // null: run for its effect
  };

  // Runs the first held statement, one at a time as every statement runs
  // here; on failure the rest is dropped with it.
  void RunFirstHeld();
  void DropHeldAfter(const DatabaseError& failure);

  std::map<std::string, std::string> settings_;
  std::deque<Held> held_;
  std::optional<DatabaseError> held_failure_;
};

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
