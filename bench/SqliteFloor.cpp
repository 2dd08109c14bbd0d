/*
 * Serves the benchmark's operations on one connection, mostly through statements that the
 * constructor compiles once. Creating, deleting and moving each run in a transaction that an
 * exception rolls back, and they adjust the parent ids, levels and leaf flags that their change
 * affects. A rename is a single statement and commits by itself.
 */
#include "SqliteFloor.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace fa::bench {

SqliteFloor::SqliteFloor(const std::string& file) : db_(file) { Prepare(); }

// Passes each row to visit as a view into SQLite's buffer, valid only until the next step, so
// visit must copy what it wants to keep.
template <typename Visit>
std::int64_t SqliteFloor::EachRow(Visit visit) {
  const SqliteReset reset(all_.get());
  std::int64_t count = 0;
  int rc;
  while ((rc = sqlite3_step(all_.get())) == SQLITE_ROW) {
    visit(SqliteRowView(all_.get()));
    ++count;
  }
  // The loop ends on an error as well as at the last row; only SQLITE_DONE proves the count
  // complete.
  db_.Check(rc, SQLITE_DONE);
  return count;
}

void SqliteFloor::Fill(const StatusTree& tree) {
  const SqliteStatement insert = db_.Compile(
      "INSERT INTO t_FAStatus (FID, FNumber, FName, FLevel, FParentID, FDetail, FWhetherDepr, "
      "FShortNumber) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  // One transaction for all rows, since under synchronous FULL each insert would otherwise pay for
  // a commit of its own.
  db_.Exec("BEGIN IMMEDIATE");
  for (const TreeRow& row : tree.Rows()) {
    db_.BindAll(insert, row.id, row.number, row.name, row.level, row.parent, row.detail,
                row.whether_depr, row.short_number);
    db_.Run(insert);
  }
  db_.Exec("COMMIT");
  db_.Exec("ANALYZE");
}

void SqliteFloor::ReadById(std::int32_t id) {
  db_.Bind(by_id_, 1, id);
  ReadOne(by_id_);
}

void SqliteFloor::ReadByNumber(const std::string& number) {
  db_.Bind(by_number_, 1, number);
  ReadOne(by_number_);
}

std::int64_t SqliteFloor::ReadAll() {
  return EachRow([](const RowView& row) { benchmark::DoNotOptimize(row); });
}

std::string SqliteFloor::Snapshot() {
  std::string lines;
  EachRow([&lines](const RowView& row) { lines += SnapshotLine(row); });
  return lines;
}

void SqliteFloor::Settle() { db_.Exec("PRAGMA wal_checkpoint(TRUNCATE)"); }

std::int32_t SqliteFloor::CreateLeaf(const NewStatus& status) {
  // Held in named variables because the bindings point at this text until the statement has run,
  // and Bind refuses temporaries.
  const std::string parent = ParentNumberOf(status.number);
  const std::string short_number = LastSegmentOf(status.number);
  SqliteTransaction transaction(db_.Handle(), begin_.get(), commit_.get());
  db_.BindAll(insert_, status.number, status.name, status.depreciates, short_number, parent);
  db_.Run(insert_);
  // The insert selects from the parent's row, so a missing parent adds no row and raises no error;
  // only the change count shows it.
  if (sqlite3_changes(db_.Handle()) != 1) throw std::runtime_error("sqlite: no parent row");
  const auto id = static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_.Handle()));
  db_.Bind(flag_parent_, 1, parent);
  db_.Run(flag_parent_);
  transaction.Commit();
  return id;
}

void SqliteFloor::DeleteLeaf(std::int32_t id) {
  SqliteTransaction transaction(db_.Handle(), begin_.get(), commit_.get());
  std::int32_t parent_id = 0;
  {
    db_.Bind(delete_, 1, id);
    const SqliteReset reset(delete_.get());
    const int rc = sqlite3_step(delete_.get());
    // An id without a row gives SQLITE_DONE here and fails. The second step runs the statement to
    // its end, so that it is no longer pending at the commit.
    db_.Check(rc, SQLITE_ROW);
    parent_id = sqlite3_column_int(delete_.get(), 0);
    db_.Check(sqlite3_step(delete_.get()), SQLITE_DONE);
  }
  // A parent id of 0 marks a top-level row, which has no parent flag to mend.
  if (parent_id != 0) {
    db_.Bind(reflag_parent_, 1, parent_id);
    db_.Run(reflag_parent_);
  }
  transaction.Commit();
}

void SqliteFloor::Rename(const TreeRow& row, const std::string& name) {
  db_.BindAll(rename_, name, row.id);
  db_.Run(rename_);
}

void SqliteFloor::Move(const TreeRow& /*node*/, const std::string& from, const std::string& to) {
  // The range from low up to high holds just the descendants: for "1.02" it runs from "1.02." to
  // "1.02/", which takes in "1.02.03" but not "1.020", as '0' sorts after '/'.
  const std::string low = from + ".";
  const std::string high = from + "/";
  const std::string short_number = LastSegmentOf(to);
  SqliteTransaction transaction(db_.Handle(), begin_.get(), commit_.get());
  db_.BindAll(move_, to, static_cast<std::int32_t>(from.size()) + 1, Depth(to) - Depth(from), from,
              low, high, short_number);
  db_.Run(move_);
  // The order matters: the leaf flags are worked out from the parent ids, which the earlier
  // repairs set from the new codes.
  for (const SqliteStatement& repair : repairs_) db_.Run(repair);
  transaction.Commit();
}

void SqliteFloor::Prepare() {
  const std::string select = kSelectColumns;
  by_id_ = db_.Compile(select + "WHERE FID = ?1");
  by_number_ = db_.Compile(select + "WHERE FNumber = ?1");
  all_ = db_.Compile(select + "WHERE FID <> 0 ORDER BY FNumber");
  begin_ = db_.Compile("BEGIN IMMEDIATE");
  commit_ = db_.Compile("COMMIT");
  // The parent's level and id come from its row, found by its code.
  insert_ = db_.Compile(
      "INSERT INTO t_FAStatus (FNumber, FName, FLevel, FParentID, FDetail, FWhetherDepr, "
      "FShortNumber) SELECT ?1, ?2, FLevel + 1, FID, 1, ?3, ?4 FROM t_FAStatus WHERE FNumber = "
      "?5");
  // The test on FDetail spares a write when the parent already has children.
  flag_parent_ =
      db_.Compile("UPDATE t_FAStatus SET FDetail = 0 WHERE FNumber = ?1 AND FDetail <> 0");
  delete_ = db_.Compile("DELETE FROM t_FAStatus WHERE FID = ?1 RETURNING FParentID");
  // The parent turns into a leaf again only if no other row names it as parent, so this has to run
  // after the delete.
  reflag_parent_ = db_.Compile(
      "UPDATE t_FAStatus SET FDetail = 1 WHERE FID = ?1 AND FDetail <> 1 "
      "AND NOT EXISTS (SELECT 1 FROM t_FAStatus WHERE FParentID = ?1)");
  rename_ = db_.Compile("UPDATE t_FAStatus SET FName = ?1 WHERE FID = ?2");
  // The node and its descendants in one statement; the range on the code
  // ('/' follows '.') is served by the unique index, where LIKE is not.
  // The node takes its new code's last segment as its short code.
  move_ = db_.Compile(
      "UPDATE t_FAStatus SET FNumber = ?1 || substr(FNumber, ?2), FLevel = FLevel + ?3, "
      "FShortNumber = CASE WHEN FNumber = ?4 THEN ?7 ELSE FShortNumber END "
      "WHERE FNumber = ?4 OR (FNumber >= ?5 AND FNumber < ?6)");
  // Parent ids from the codes (the parent's code is what rtrim leaves of
  // a code stripped of every character but ".", less that "."), then
  // leaf flags: a flag is wrong exactly when it equals "has children",
  // which one pass over the parent ids decides for every row.
  for (const char* repair : kSqliteTreeRepairs) repairs_.push_back(db_.Compile(repair));
}

// Expects the key to be bound already and raises an error when no row matches. The reset then
// clears the binding for the next call.
void SqliteFloor::ReadOne(const SqliteStatement& statement) {
  const SqliteReset reset(statement.get());
  db_.Check(sqlite3_step(statement.get()), SQLITE_ROW);
  benchmark::DoNotOptimize(SqliteRowView(statement.get()));
}

}  // namespace fa::bench
