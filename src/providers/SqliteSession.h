// One SQLite database connection, with its prepared statements kept for reuse.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ado/InTurnSession.h"
#include "providers/SqliteStatement.h"

namespace fa {

// Prepared statements of one connection, by statement text. A statement is
// taken out while in use and put back (reset) afterwards, so a text that is
// in use twice at once simply gets a second statement.
class SqliteStatementCache {
 public:
  explicit SqliteStatementCache(sqlite3* db) : db_(db) {}
  // A prepared statement for the first statement of `sql`; `tail` receives
  // the rest of the text. Raises DatabaseError.
  SqliteStatementPtr Take(std::string_view sql, std::string_view* tail);
  void Return(std::string_view sql, SqliteStatementPtr statement);

 private:
  struct Idle {
    SqliteStatementPtr statement;
    std::uint64_t last_use;
  };
  // Beyond the capacity the least recently used statement goes, so that a
  // stream of one-off texts cannot push out the statements every call runs.
  void EvictLeastRecentlyUsed();

  static constexpr std::size_t kCapacity = 64;
  sqlite3* db_;
  std::multimap<std::string, Idle, std::less<>> idle_;
  std::uint64_t clock_ = 0;
};

class SqliteSession : public InTurnSession {
 public:
  // Opens the database named by the connection string, creating the file
  // when absent, and applies the session settings. Raises DatabaseError.
  static std::unique_ptr<SqliteSession> Open(const std::string& connect_string);
  explicit SqliteSession(SqliteDatabasePtr db);
  ~SqliteSession() override;

  std::unique_ptr<Cursor> Query(std::string_view sql,
                                const std::vector<BoundParameter>& params) override;
  std::int64_t Execute(std::string_view sql, const std::vector<BoundParameter>& params) override;
  // The BEGIN goes out with the transaction's first statement.
  void Begin(bool for_writing) override;
  void Commit() override;
  void Rollback() override;
  [[nodiscard]] bool InTransaction() const override;
  [[nodiscard]] std::string ProductName() override { return "SQLite"; }
  [[nodiscard]] std::map<std::string, Variant> Properties() override;
  [[nodiscard]] bool Healthy() const override { return true; }

 protected:
  // A batch's statements share one read transaction, begun with the first
  // of them: on its own each statement takes and drops the file's read
  // lock, a good part of a short read's time.
  void StartBatch() override { Begin(/*for_writing=*/false); }
  void CommitBatch() override { Commit(); }
  void AbandonBatch() noexcept override;

 private:
  void ExecutePlain(const char* sql);
  // Sends the transaction's BEGIN, if it is still waiting.
  void BeginIfPending();
  // Runs every statement of `sql` but the last to completion, binding the
  // parameters in order across them, and returns the last one prepared.
  struct Prepared {
    SqliteStatementPtr statement;
    std::string text;
  };
  Prepared PrepareLast(std::string_view sql, const std::vector<BoundParameter>& params,
                       std::int64_t* rows_affected);

  SqliteDatabasePtr db_;
  std::shared_ptr<SqliteStatementCache> cache_;
};

// Raises the database's last error as a DatabaseError.
[[noreturn]] void ThrowSqliteError(sqlite3* db, int rc);

}  // namespace fa
