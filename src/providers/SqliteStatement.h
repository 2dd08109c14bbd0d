// An owned sqlite3_stmt: finalized when the owner goes.
#pragma once

#include <sqlite3.h>

#include <memory>

namespace fa {

struct SqliteStatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteStatementPtr = std::unique_ptr<sqlite3_stmt, SqliteStatementFinalizer>;

struct SqliteDatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteDatabasePtr = std::unique_ptr<sqlite3, SqliteDatabaseCloser>;

}  // namespace fa
