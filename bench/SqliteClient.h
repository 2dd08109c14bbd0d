// RAII for the sqlite3 handles of the floors, which talk to the engine's
// client library directly.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

#include "StatusSides.h"

namespace fa::bench {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct SqliteFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteDatabase = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;

// What a move leaves to be mended table-wide, as the floors mend it: the
// parent ids of top-level rows, the other parent ids, the leaf flags.
inline constexpr const char* kSqliteTreeRepairs[] = {
    "UPDATE t_FAStatus SET FParentID = 0 "
    "WHERE FID <> 0 AND instr(FNumber, '.') = 0 AND FParentID <> 0",
    "UPDATE t_FAStatus AS c SET FParentID = p.FID FROM t_FAStatus AS p "
    "WHERE c.FID <> 0 AND p.FNumber = substr(c.FNumber, 1, "
    "length(rtrim(c.FNumber, replace(c.FNumber, '.', ''))) - 1) AND c.FParentID <> p.FID",
    "UPDATE t_FAStatus SET FDetail = 1 - FDetail WHERE FID <> 0 "
    "AND FDetail = (FID IN (SELECT FParentID FROM t_FAStatus))",
};

// The readers of the current row, kept inline: the floors call them for
// every row they read.

// A text column of the current row, left in SQLite's buffer.
inline std::string_view SqliteText(sqlite3_stmt* row, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
  return text == nullptr ? std::string_view()
                         : std::string_view(text, sqlite3_column_bytes(row, column));
}

// The current row of a statement that selects every column in the order
// of RowView.
inline RowView SqliteRowView(sqlite3_stmt* row) {
  return {sqlite3_column_int(row, 0), SqliteText(row, 1),         SqliteText(row, 2),
          sqlite3_column_int(row, 3), sqlite3_column_int(row, 4), sqlite3_column_int(row, 5),
          sqlite3_column_int(row, 6), SqliteText(row, 7)};
}

// Resets a statement when the scope ends, so that no statement holds a read
// transaction between calls.
class SqliteReset {
 public:
  explicit SqliteReset(sqlite3_stmt* statement) : statement_(statement) {}
  ~SqliteReset();
  SqliteReset(const SqliteReset&) = delete;
  SqliteReset& operator=(const SqliteReset&) = delete;

 private:
  sqlite3_stmt* statement_;
};

// Begins a transaction with `begin` (BEGIN IMMEDIATE: the write lock is
// taken before the checks, so that nobody changes what they found before
// the write) and rolls it back unless Commit ran.
class SqliteTransaction {
 public:
  SqliteTransaction(sqlite3* db, sqlite3_stmt* begin, sqlite3_stmt* commit);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  void Commit();

 private:
  void Step(sqlite3_stmt* statement) const;

  sqlite3* db_;
  sqlite3_stmt* commit_;
  bool committed_ = false;
};

}  // namespace fa::bench
