/*
 * Opens the database, sets how it journals and syncs, and turns every result code that Check does
 * not expect into an exception with the connection's message.
 */
#include "SqliteConnection.h"

#include <stdexcept>

namespace fa::bench {

SqliteConnection::SqliteConnection(const std::string& file) {
  sqlite3* raw = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error. NOMUTEX means that two threads must not
  // use the connection at once.
  const int rc =
      sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Owned before the check, because a failed open can still return a handle, which carries the
  // message and has to be closed.
  db_.reset(raw);
  Check(rc);
  sqlite3_busy_timeout(raw, 30'000);
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=FULL");
}

SqliteStatement SqliteConnection::Compile(const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  Check(sqlite3_prepare_v3(db_.get(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr));
  return SqliteStatement(raw);
}

void SqliteConnection::Exec(const char* sql) {
  Check(sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr));
}

void SqliteConnection::Run(const SqliteStatement& statement) {
  const SqliteReset reset(statement.get());
  Check(sqlite3_step(statement.get()), SQLITE_DONE);
}

void SqliteConnection::Bind(const SqliteStatement& statement, int index, std::int32_t value) {
  Check(sqlite3_bind_int(statement.get(), index, value));
}

void SqliteConnection::Bind(const SqliteStatement& statement, int index, const std::string& value) {
  Check(sqlite3_bind_text(statement.get(), index, value.data(), static_cast<int>(value.size()),
                          SQLITE_STATIC));
}

void SqliteConnection::Check(int rc, int expected) const {
  if (rc != expected) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_.get()));
}

}  // namespace fa::bench
