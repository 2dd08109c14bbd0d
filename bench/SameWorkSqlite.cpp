/*
 * Runs the status calls on SQLite with compiled statements stepped one at a time, so that each
 * check is read before the write it allows. A change opens its transaction, checks the caller's
 * right, checks the row or the place of the new code, writes, logs and commits last; a refusal
 * throws before the commit is reached. The statements are compiled in the constructor and shared
 * by all calls, so each one has to be reset before it is bound again, which is what the guards
 * around the steps are for.
 */
#include "SameWorkSqlite.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>
#include <utility>

namespace fa::bench {

SameWorkSqlite::SameWorkSqlite(const std::string& file, Caller caller)
    : caller_(std::move(caller)), db_(file) {
  Prepare();
}

void SameWorkSqlite::Prepare() {
  const std::string select = kSelectColumns;
  // IMMEDIATE takes the write lock at the start, so no other writer can change what the checks saw
  // before the writes follow.
  begin_ = db_.Compile("BEGIN IMMEDIATE");
  commit_ = db_.Compile("COMMIT");
  access_ = db_.Compile(
      "SELECT FRights FROM t_AccessRight WHERE FUserID = ?1 AND FSubSystem = ?2 AND "
      "FObjectType = ?3");
  by_id_ = db_.Compile(select + "WHERE FID = ?1");
  by_number_ = db_.Compile(select + "WHERE FNumber = ?1");
  all_ = db_.Compile(select + "WHERE FID <> 0 ORDER BY FNumber");
  // Every check of a new code in one statement: whether the code is taken,
  // the parent's row and whether a card uses it, and the setting the call
  // depends on. EXISTS, not a count: only "any" matters.
  place_ = db_.Compile(
      "SELECT EXISTS (SELECT 1 FROM t_FAStatus WHERE FNumber = ?1), p.FID, p.FLevel, "
      "EXISTS (SELECT 1 FROM T_FaCard WHERE FStatusId = p.FID), "
      "EXISTS (SELECT 1 FROM T_FaBalCard WHERE FStatusId = p.FID), "
      "(SELECT FValue FROM t_SystemProfile WHERE FCategory = ?3 AND FKey = ?4) "
      "FROM (SELECT 1) AS one LEFT JOIN t_FAStatus AS p ON p.FNumber = ?2");
  // Level and parent id arrive as values, since CheckPlace has already read the parent's row.
  insert_ = db_.Compile(
      "INSERT INTO t_FAStatus (FNumber, FName, FLevel, FParentID, FDetail, FWhetherDepr, "
      "FShortNumber) VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6)");
  flag_parent_ = db_.Compile("UPDATE t_FAStatus SET FDetail = 0 WHERE FID = ?1 AND FDetail <> 0");
  current_ = db_.Compile("SELECT FNumber, FName, FLevel FROM t_FAStatus WHERE FID = ?1");
  // Needs no condition on the code, because Update runs it only after finding the code unchanged.
  rename_ = db_.Compile("UPDATE t_FAStatus SET FName = ?1, FWhetherDepr = ?2 WHERE FID = ?3");
  // The node and its descendants in one statement; the range on the code
  // ('/' follows '.') is served by the unique index.
  move_ = db_.Compile(
      "UPDATE t_FAStatus SET FNumber = ?1 || substr(FNumber, ?2), FLevel = FLevel + ?3 "
      "WHERE FNumber = ?4 OR (FNumber >= ?5 AND FNumber < ?6)");
  // Descendants keep their last segments through a move, so only the moved status gets a new short
  // number.
  node_ = db_.Compile(
      "UPDATE t_FAStatus SET FName = ?1, FWhetherDepr = ?2, FShortNumber = ?3 WHERE FID = ?4");
  // After a move every parent id follows from the codes again, then every
  // leaf flag, across the table: the bare floor's three statements.
  for (const char* repair : kSqliteTreeRepairs) repairs_.push_back(db_.Compile(repair));
  // The row, whether a card uses it and whether anything lies beneath it,
  // by parent id or by code.
  delete_check_ = db_.Compile(
      "SELECT s.FNumber, s.FName, s.FParentID, "
      "EXISTS (SELECT 1 FROM T_FaCard WHERE FStatusId = s.FID), "
      "EXISTS (SELECT 1 FROM T_FaBalCard WHERE FStatusId = s.FID), "
      "EXISTS (SELECT 1 FROM t_FAStatus WHERE FParentID = s.FID AND FID <> 0) "
      "OR EXISTS (SELECT 1 FROM t_FAStatus WHERE FNumber >= s.FNumber || '.' "
      "AND FNumber < s.FNumber || '/') "
      "FROM t_FAStatus AS s WHERE s.FID = ?1");
  delete_ = db_.Compile("DELETE FROM t_FAStatus WHERE FID = ?1");
  // Has to run after the delete, while the removed row no longer counts among the codes beneath
  // the parent.
  reflag_parent_ = db_.Compile(
      "UPDATE t_FAStatus SET FDetail = 1 WHERE FID = ?1 AND FDetail <> 1 "
      "AND NOT EXISTS (SELECT 1 FROM t_FAStatus WHERE FNumber >= ?2 AND FNumber < ?3)");
  log_ = db_.Compile(
      "INSERT INTO t_OperationLog (FUserID, FLogCode, FKind, FDescription, FMachineName, FIP, "
      "FDescriptor) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  log_since_ = db_.Compile(std::string(kSelectLogColumns) + "WHERE FID > ?1 ORDER BY FID");
  last_log_id_ = db_.Compile("SELECT coalesce(max(FID), 0) FROM t_OperationLog");
  log_count_ = db_.Compile("SELECT count(*) FROM t_OperationLog");
}

void SameWorkSqlite::ReadById(std::int32_t id) {
  CheckAccess(kReadRight);
  // SQLite refuses to bind to a statement that is in the middle of a run, so the guard that
  // follows must leave it reset for the next call, also when Refuse throws.
  db_.Bind(by_id_, 1, id);
  const SqliteReset reset(by_id_.get());
  if (sqlite3_step(by_id_.get()) != SQLITE_ROW) Refuse("no status has that id");
  // Read while the statement still stands on its row, as a reset would invalidate the column text.
  benchmark::DoNotOptimize(SqliteRowView(by_id_.get()));
}

void SameWorkSqlite::ReadByNumber(const std::string& number) {
  CheckAccess(kReadRight);
  db_.Bind(by_number_, 1, number);
  const SqliteReset reset(by_number_.get());
  if (sqlite3_step(by_number_.get()) != SQLITE_ROW) Refuse("no status has that code");
  benchmark::DoNotOptimize(SqliteRowView(by_number_.get()));
}

std::int64_t SameWorkSqlite::ReadAll() {
  CheckAccess(kReadRight);
  const SqliteReset reset(all_.get());
  std::int64_t count = 0;
  int rc;
  while ((rc = sqlite3_step(all_.get())) == SQLITE_ROW) {
    benchmark::DoNotOptimize(SqliteRowView(all_.get()));
    ++count;
  }
  // The loop stops at any result but a row, so this tells the end of the rows from an error part
  // way.
  db_.Check(rc, SQLITE_DONE);
  return count;
}

std::int32_t SameWorkSqlite::CreateLeaf(const NewStatus& status) {
  CheckWidths(status.number, status.name);
  const std::string parent_number = ParentNumberOf(status.number);
  const std::string short_number = LastSegmentOf(status.number);
  SqliteTransaction transaction(db_.Handle(), begin_.get(), commit_.get());
  CheckAccess(kCreateRight);
  const NewCodePlace place = CheckPlace(status.number, "Base", "AutoNumbers");
  // Once this passes, a code that has a parent also has parent_id, so an empty parent_id below
  // means a top-level code.
  place.RefuseIfBad();
  // Off, the component would take the key from t_KeyNumber; the bench's
  // databases number by identity, as the schema sets them up.
  if (!place.setting_on) Refuse("the database takes keys from t_KeyNumber");
  // Under "1.2" at level 2, a new "1.2.3" gets level 3 and the id of "1.2". A top-level code finds
  // the default level 0 and gets level 1 and parent id 0.
  db_.BindAll(insert_, status.number, status.name, place.parent_level + 1,
              place.parent_id.value_or(0), status.depreciates, short_number);
  db_.Run(insert_);
  // Must be read before WriteLog, whose own insert would replace the connection's last rowid.
  const auto id = static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_.Handle()));
  if (place.parent_id) {
    db_.Bind(flag_parent_, 1, *place.parent_id);
    db_.Run(flag_parent_);
  }
  WriteLog(kCreatedText + status.number + "-" + status.name);
  transaction.Commit();
  return id;
}

void SameWorkSqlite::DeleteLeaf(std::int32_t id) {
  SqliteTransaction transaction(db_.Handle(), begin_.get(), commit_.get());
  CheckAccess(kDeleteRight);
  std::string number, name;
  std::int32_t parent_id = 0;
  {
    db_.Bind(delete_check_, 1, id);
    const SqliteReset reset(delete_check_.get());
    if (sqlite3_step(delete_check_.get()) != SQLITE_ROW) Refuse("no status has that id");
    // Copied into strings, because SQLite's column text does not outlast a reset and these values
    // are needed after the block.
    number = SqliteText(delete_check_.get(), 0);
    name = SqliteText(delete_check_.get(), 1);
    parent_id = sqlite3_column_int(delete_check_.get(), 2);
    if (sqlite3_column_int(delete_check_.get(), 3) != 0) Refuse("a card uses the status");
    if (sqlite3_column_int(delete_check_.get(), 4) != 0) Refuse("a card's state uses the status");
    if (sqlite3_column_int(delete_check_.get(), 5) != 0) Refuse("statuses lie beneath it");
  }
  db_.Bind(delete_, 1, id);
  db_.Run(delete_);
  // Deleting "1.2.3" gives the parent "1.2" and the range from "1.2." up to "1.2/", where any
  // remaining sibling would lie. A top-level status has no parent flag to restore.
  if (const std::string parent_number = ParentNumberOf(number); !parent_number.empty()) {
    const std::string low = parent_number + ".";
    const std::string high = parent_number + "/";
    db_.BindAll(reflag_parent_, parent_id, low, high);
    db_.Run(reflag_parent_);
  }
  WriteLog(kDeletedText + number + "-" + name);
  transaction.Commit();
}

// The row's own code goes along as the wanted one. If the table holds a different code, Update
// treats the call as a move.
void SameWorkSqlite::Rename(const TreeRow& row, const std::string& name) {
  Update(row.id, row.number, name, row.whether_depr);
}

void SameWorkSqlite::Move(const TreeRow& node, const std::string& /*from*/, const std::string& to) {
  Update(node.id, to, node.name, node.whether_depr);
}

void SameWorkSqlite::Update(std::int32_t id, const std::string& number, const std::string& name,
                            std::int32_t depreciates) {
  CheckWidths(number, name);
  SqliteTransaction transaction(db_.Handle(), begin_.get(), commit_.get());
  CheckAccess(kModifyRight);
  std::string current_number, current_name;
  std::int32_t current_level = 0;
  {
    // Reads the row inside the transaction, so the code, name and level cannot change before the
    // update that relies on them.
    db_.Bind(current_, 1, id);
    const SqliteReset reset(current_.get());
    if (sqlite3_step(current_.get()) != SQLITE_ROW) Refuse("no status has that id");
    current_number = SqliteText(current_.get(), 0);
    current_name = SqliteText(current_.get(), 1);
    current_level = sqlite3_column_int(current_.get(), 2);
  }
  // The stored code decides between move and rename. The place is thus checked only for a real
  // change of code, when a taken code cannot be the status's own.
  if (number != current_number) {
    MoveSubtree(id, current_number, current_level, number, name, depreciates);
  } else {
    db_.BindAll(rename_, name, depreciates, id);
    db_.Run(rename_);
  }
  // Uses the code and name read before the update, so the entry names the status as it was.
  WriteLog(kModifiedText + current_number + "-" + current_name);
  transaction.Commit();
}

void SameWorkSqlite::MoveSubtree(std::int32_t id, const std::string& from, std::int32_t from_level,
                                 const std::string& to, const std::string& name,
                                 std::int32_t depreciates) {
  const NewCodePlace place = CheckPlace(to, "FA", "ChangeBaseDataNumber");
  if (!place.setting_on) Refuse("codes may not change");
  place.RefuseIfBad(id);
  if (IsBeneath(to, from)) Refuse("the new code lies beneath the old one");
  const std::string low = from + ".";
  const std::string high = from + "/";
  const std::string short_number = LastSegmentOf(to);
  // The level change applies to the whole subtree: a status at level 3 going under a parent at
  // level 1 gives 1 + 1 - 3 = -1, and its descendants rise by one level with it.
  db_.BindAll(move_, to, static_cast<std::int32_t>(from.size()) + 1,
              place.parent_level + 1 - from_level, from, low, high);
  db_.Run(move_);
  db_.BindAll(node_, name, depreciates, short_number, id);
  db_.Run(node_);
  // The repairs work from the codes that move_ has just written, and they run in the order in
  // which kSqliteTreeRepairs lists them.
  for (const SqliteStatement& repair : repairs_) db_.Run(repair);
}

void SameWorkSqlite::CheckAccess(std::int32_t right) {
  db_.BindAll(access_, caller_.user_id, kRightsSubsystem, kRightsObjectType);
  const SqliteReset reset(access_.get());
  if (sqlite3_step(access_.get()) != SQLITE_ROW) Refuse("the user holds no rights");
  // All bits of the right must be present: for right 6, rights 4 are refused, as 4 & 6 = 4.
  if ((sqlite3_column_int(access_.get(), 0) & right) != right) Refuse("the user lacks the right");
}

NewCodePlace SameWorkSqlite::CheckPlace(const std::string& number, const char* category,
                                        const char* key) {
  const std::string parent_number = ParentNumberOf(number);
  // Named strings live until the function returns, and so past the step that reads the bound
  // values.
  const std::string setting_category = category;
  const std::string setting_key = key;
  db_.BindAll(place_, number, parent_number, setting_category, setting_key);
  const SqliteReset reset(place_.get());
  // The left join starts from a one-row table, so a row comes back even when no parent matches;
  // any other result is an error.
  db_.Check(sqlite3_step(place_.get()), SQLITE_ROW);
  sqlite3_stmt* row = place_.get();
  NewCodePlace place;
  place.setting_on = IsOn(SqliteText(row, 5));
  place.taken = sqlite3_column_int(row, 0) != 0;
  place.has_parent = !parent_number.empty();
  // A null id means that no parent was found. The parent fields then keep their defaults, and
  // RefuseIfBad refuses if the code has a parent.
  if (sqlite3_column_type(row, 1) != SQLITE_NULL) {
    place.parent_id = sqlite3_column_int(row, 1);
    place.parent_level = sqlite3_column_int(row, 2);
    place.parent_on_card = sqlite3_column_int(row, 3) != 0;
    place.parent_on_balance_card = sqlite3_column_int(row, 4) != 0;
  }
  return place;
}

// A log entry that cannot be written does not take the call's work with
// it; SQLite undoes only the failed statement.
void SameWorkSqlite::WriteLog(const std::string& description) {
  const std::string log_code = kLogCode;
  db_.BindAll(log_, caller_.user_id, log_code, kLogKind, description, caller_.machine_name,
              caller_.ip_address, caller_.logged_descriptor);
  const SqliteReset reset(log_.get());
  // The result goes through no check, so the caller goes on to commit whether or not the entry was
  // stored.
  benchmark::DoNotOptimize(sqlite3_step(log_.get()));
}

// Leaves out the entry after_id itself, so a LastLogId taken before a call leads to the entries
// written since.
std::string SameWorkSqlite::LogSince(std::int64_t after_id) {
  db_.Check(sqlite3_bind_int64(log_since_.get(), 1, after_id));
  const SqliteReset reset(log_since_.get());
  std::string lines;
  int rc;
  while ((rc = sqlite3_step(log_since_.get())) == SQLITE_ROW) {
    for (int column = 0; column < 7; ++column) {
      lines.append(SqliteText(log_since_.get(), column)).append(column < 6 ? "|" : "\n");
    }
  }
  db_.Check(rc, SQLITE_DONE);
  return lines;
}

std::int64_t SameWorkSqlite::LastLogId() { return ReadOneInteger(last_log_id_); }

std::int64_t SameWorkSqlite::LogCount() { return ReadOneInteger(log_count_); }

void SameWorkSqlite::ClearLog() {
  // SQLite has no TRUNCATE; a DELETE without a condition empties the table.
  db_.Exec("DELETE FROM t_OperationLog");
  db_.Exec("DELETE FROM t_FAStatusHistory");
}

// Serves aggregates without grouping, which give one row even for an empty table. A missing row is
// therefore an error and not a zero.
std::int64_t SameWorkSqlite::ReadOneInteger(const SqliteStatement& statement) {
  const SqliteReset reset(statement.get());
  db_.Check(sqlite3_step(statement.get()), SQLITE_ROW);
  return sqlite3_column_int64(statement.get(), 0);
}

}  // namespace fa::bench
