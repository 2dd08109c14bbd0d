#include "providers/SqliteErrorCodes.h"

#include <sqlite3.h>

namespace fa {

namespace {

struct ConstraintKind {
  int extended_code;
  // What SQLite's message says; a driver may put its own name before it.
  std::string_view message_text;
  const char* sql_state;
};

// The constraint failures that have an SQLSTATE of their own.
constexpr ConstraintKind kConstraintKinds[] = {
    {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed", "23505"},
    {SQLITE_CONSTRAINT_PRIMARYKEY, "PRIMARY KEY constraint failed", "23505"},
    {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed", "23502"},
    {SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed", "23503"},
    {SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed", "23514"},
};

const char* ConstraintState(int code, std::string_view message) {
  for (const ConstraintKind& kind : kConstraintKinds) {
    if (code == kind.extended_code || message.find(kind.message_text) != std::string_view::npos) {
      return kind.sql_state;
    }
  }
  return "23000";
}

}  // namespace

const char* SqlStateForSqliteError(int code, std::string_view message) {
  switch (code & 0xff) {  // the primary code of an extended one
    case SQLITE_CONSTRAINT:
      return ConstraintState(code, message);
    case SQLITE_ERROR:  // a statement SQLite cannot prepare: syntax, unknown names
      return "42000";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "HYT00";
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
      return "08001";
    case SQLITE_MISMATCH:
      return "22018";
    case SQLITE_TOOBIG:
      return "22001";
    case SQLITE_RANGE:
      return "07009";
    default:
      return "HY000";
  }
}

}  // namespace fa
