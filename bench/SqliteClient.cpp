/*
 * Ties statement resets and the rollback of an unfinished transaction to the end of a scope, so
 * that they also happen when an exception passes through.
 */
#include "SqliteClient.h"

#include <stdexcept>

namespace fa::bench {

SqliteReset::~SqliteReset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

SqliteTransaction::SqliteTransaction(sqlite3* db, sqlite3_stmt* begin, sqlite3_stmt* commit)
    : db_(db), commit_(commit) {
  Step(begin);
}

SqliteTransaction::~SqliteTransaction() {
  if (!committed_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::Commit() {
  Step(commit_);
  // Reached only when COMMIT succeeded; after a failed one the destructor still rolls back.
  committed_ = true;
}

void SqliteTransaction::Step(sqlite3_stmt* statement) const {
  const SqliteReset reset(statement);
  if (sqlite3_step(statement) != SQLITE_DONE) {
    throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
  }
}

}  // namespace fa::bench
