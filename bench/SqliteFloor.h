// The SQLite floor: the least work for the same effect, on SQLite's own
// client with prepared statements.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FloorOperations.h"
#include "SqliteClient.h"
#include "StatusSides.h"
#include "StatusTree.h"

namespace fa::bench {

class SqliteFloor : public FloorOperations {
 public:
  explicit SqliteFloor(const std::string& file) : db_(SqliteOpenAsTheComponent(file)) { Prepare(); }

  // Loads the tree in one transaction, then gathers planner statistics.
  void Fill(const StatusTree& tree) {
    const SqliteStatement insert = Compile(
        "INSERT INTO t_FAStatus (FID, FNumber, FName, FLevel, FParentID, FDetail, FWhetherDepr, "
        "FShortNumber) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    Exec("BEGIN IMMEDIATE");
    for (const TreeRow& row : tree.Rows()) {
      const std::string short_number = LastSegmentOf(row.number);
      Bind(insert, 1, row.id);
      Bind(insert, 2, row.number);
      Bind(insert, 3, row.name);
      Bind(insert, 4, row.level);
      Bind(insert, 5, row.parent_id);
      Bind(insert, 6, row.children == 0 ? 1 : 0);
      Bind(insert, 7, row.depreciates);
      Bind(insert, 8, short_number);
      Run(insert);
    }
    Exec("COMMIT");
    Exec("ANALYZE");
  }

  void ReadById(std::int32_t id) override {
    Bind(by_id_, 1, id);
    ReadOne(by_id_);
  }

  void ReadByNumber(const std::string& number) override {
    Bind(by_number_, 1, number);
    ReadOne(by_number_);
  }

  std::int64_t ReadAll() override {
    return EachRow([](const RowView& row) { benchmark::DoNotOptimize(row); });
  }

  std::string Snapshot() override {
    std::string lines;
    EachRow([&lines](const RowView& row) { lines += SnapshotLine(row); });
    return lines;
  }

  // Moves the write-ahead log back into the database file.
  void Settle() override { Exec("PRAGMA wal_checkpoint(TRUNCATE)"); }

  std::int32_t CreateLeaf(const NewStatus& status) override {
    const std::string parent = ParentNumberOf(status.number);
    const std::string short_number = LastSegmentOf(status.number);
    SqliteTransaction transaction(db_.get(), begin_.get(), commit_.get());
    Bind(insert_, 1, status.number);
    Bind(insert_, 2, status.name);
    Bind(insert_, 3, status.depreciates);
    Bind(insert_, 4, short_number);
    Bind(insert_, 5, parent);
    Run(insert_);
    if (sqlite3_changes(db_.get()) != 1) throw std::runtime_error("sqlite: no parent row");
    const auto id = static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_.get()));
    Bind(flag_parent_, 1, parent);
    Run(flag_parent_);
    transaction.Commit();
    return id;
  }

  void DeleteLeaf(std::int32_t id) override {
    SqliteTransaction transaction(db_.get(), begin_.get(), commit_.get());
    std::int32_t parent_id = 0;
    {
      Bind(delete_, 1, id);
      const SqliteReset reset(delete_.get());
      const int rc = sqlite3_step(delete_.get());
      Check(rc, SQLITE_ROW);
      parent_id = sqlite3_column_int(delete_.get(), 0);
      Check(sqlite3_step(delete_.get()), SQLITE_DONE);
    }
    if (parent_id != 0) {
      Bind(reflag_parent_, 1, parent_id);
      Run(reflag_parent_);
    }
    transaction.Commit();
  }

  void Rename(const TreeRow& row, const std::string& name) override {
    Bind(rename_, 1, name);
    Bind(rename_, 2, row.id);
    Run(rename_);
  }

  void Move(const TreeRow& /*node*/, const std::string& from, const std::string& to) override {
    const std::string low = from + ".";
    const std::string high = from + "/";
    const std::string short_number = LastSegmentOf(to);
    SqliteTransaction transaction(db_.get(), begin_.get(), commit_.get());
    Bind(move_, 1, to);
    Bind(move_, 2, static_cast<std::int32_t>(from.size()) + 1);
    Bind(move_, 3, Depth(to) - Depth(from));
    Bind(move_, 4, from);
    Bind(move_, 5, low);
    Bind(move_, 6, high);
    Bind(move_, 7, short_number);
    Run(move_);
    for (const SqliteStatement& repair : repairs_) Run(repair);
    transaction.Commit();
  }

 private:
  void Prepare() {
    const std::string select = kSelectColumns;
    by_id_ = Compile(select + "WHERE FID = ?1");
    by_number_ = Compile(select + "WHERE FNumber = ?1");
    all_ = Compile(select + "WHERE FID <> 0 ORDER BY FNumber");
    begin_ = Compile("BEGIN IMMEDIATE");
    commit_ = Compile("COMMIT");
    // The parent's level and id come from its row, found by its code.
    insert_ = Compile(
        "INSERT INTO t_FAStatus (FNumber, FName, FLevel, FParentID, FDetail, FWhetherDepr, "
        "FShortNumber) SELECT ?1, ?2, FLevel + 1, FID, 1, ?3, ?4 FROM t_FAStatus WHERE FNumber = "
        "?5");
    flag_parent_ = Compile("UPDATE t_FAStatus SET FDetail = 0 WHERE FNumber = ?1 AND FDetail <> 0");
    delete_ = Compile("DELETE FROM t_FAStatus WHERE FID = ?1 RETURNING FParentID");
    reflag_parent_ = Compile(
        "UPDATE t_FAStatus SET FDetail = 1 WHERE FID = ?1 AND FDetail <> 1 "
        "AND NOT EXISTS (SELECT 1 FROM t_FAStatus WHERE FParentID = ?1)");
    rename_ = Compile("UPDATE t_FAStatus SET FName = ?1 WHERE FID = ?2");
    // The node and its descendants in one statement; the range on the code
    // ('/' follows '.') is served by the unique index, where LIKE is not.
    // The node takes its new code's last segment as its short code.
    move_ = Compile(
        "UPDATE t_FAStatus SET FNumber = ?1 || substr(FNumber, ?2), FLevel = FLevel + ?3, "
        "FShortNumber = CASE WHEN FNumber = ?4 THEN ?7 ELSE FShortNumber END "
        "WHERE FNumber = ?4 OR (FNumber >= ?5 AND FNumber < ?6)");
    // Parent ids from the codes (the parent's code is what rtrim leaves of
    // a code stripped of every character but ".", less that "."), then
    // leaf flags: a flag is wrong exactly when it equals "has children",
    // which one pass over the parent ids decides for every row.
    for (const char* repair : kSqliteTreeRepairs) repairs_.push_back(Compile(repair));
  }

  // Reads every status in code order; returns how many there were.
  template <typename Visit>
  std::int64_t EachRow(Visit visit) {
    const SqliteReset reset(all_.get());
    std::int64_t count = 0;
    int rc;
    while ((rc = sqlite3_step(all_.get())) == SQLITE_ROW) {
      visit(SqliteRowView(all_.get()));
      ++count;
    }
    Check(rc, SQLITE_DONE);
    return count;
  }

  SqliteStatement Compile(const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    Check(sqlite3_prepare_v3(db_.get(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr));
    return SqliteStatement(raw);
  }

  void Exec(const char* sql) { Check(sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr)); }

  void Run(const SqliteStatement& statement) {
    const SqliteReset reset(statement.get());
    Check(sqlite3_step(statement.get()), SQLITE_DONE);
  }

  void ReadOne(const SqliteStatement& statement) {
    const SqliteReset reset(statement.get());
    Check(sqlite3_step(statement.get()), SQLITE_ROW);
    benchmark::DoNotOptimize(SqliteRowView(statement.get()));
  }

  void Bind(const SqliteStatement& statement, int index, std::int32_t value) {
    Check(sqlite3_bind_int(statement.get(), index, value));
  }

  // Binds without a copy: the text must outlive the statement's next step,
  // which a temporary would not.
  void Bind(const SqliteStatement& statement, int index, const std::string& value) {
    Check(sqlite3_bind_text(statement.get(), index, value.data(), static_cast<int>(value.size()),
                            SQLITE_STATIC));
  }
  void Bind(const SqliteStatement& statement, int index, std::string&& value) = delete;

  void Check(int rc, int expected = SQLITE_OK) const {
    if (rc != expected)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_.get()));
  }

  std::unique_ptr<sqlite3, SqliteCloser> db_;
  SqliteStatement by_id_, by_number_, all_, begin_, commit_, insert_, flag_parent_, delete_,
      reflag_parent_, rename_, move_;
  std::vector<SqliteStatement> repairs_;
};

}  // namespace fa::bench
