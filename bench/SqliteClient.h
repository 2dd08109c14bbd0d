// RAII for the sqlite3 handles of the floors, which talk to the engine's
// client library directly.
#pragma once

#include <sqlite3.h>

#include <memory>

namespace fa::bench {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct SqliteFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteDatabase = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;

// Resets a statement when the scope ends, so that no statement holds a read
// transaction between calls.
class SqliteReset {
 public:
  explicit SqliteReset(sqlite3_stmt* statement) : statement_(statement) {}
  ~SqliteReset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  SqliteReset(const SqliteReset&) = delete;
  SqliteReset& operator=(const SqliteReset&) = delete;

 private:
  sqlite3_stmt* statement_;
};

}  // namespace fa::bench
