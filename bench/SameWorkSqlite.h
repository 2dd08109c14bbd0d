// The same-work floor on SQLite: a hand-written program that does, per
// call, what the usage-status component is required to do and nothing
// else, straight on sqlite3 with prepared statements. Each call checks the
// caller's right in t_AccessRight; a change runs in one BEGIN IMMEDIATE
// transaction with its existence, parent and card checks, its write, the
// parent's leaf flag and its operation-log entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SameWorkChecks.h"
#include "SqliteClient.h"
#include "SqliteConnection.h"
#include "StatusSides.h"

namespace fa::bench {

class SameWorkSqlite : public LoggingOperations {
 public:
  // Opens `file` with the settings of the component's provider (WAL,
  // synchronous FULL), so that commits cost the same on every side.
  SameWorkSqlite(const std::string& file, Caller caller);

  void ReadById(std::int32_t id) override;
  void ReadByNumber(const std::string& number) override;
  std::int64_t ReadAll() override;
  std::int32_t CreateLeaf(const NewStatus& status) override;
  void DeleteLeaf(std::int32_t id) override;
  void Rename(const TreeRow& row, const std::string& name) override;
  // The caller names the status by its id only, as the component's caller
  // does; the current code comes from the row.
  void Move(const TreeRow& node, const std::string& from, const std::string& to) override;

  std::string LogSince(std::int64_t after_id) override;
  std::int64_t LastLogId() override;
  std::int64_t LogCount() override;
  void ClearLog() override;

 private:
  void Prepare();
  // Update as the component's caller asks for it: the row's new code, name
  // and depreciation flag; a new code carries the subtree along.
  void Update(std::int32_t id, const std::string& number, const std::string& name,
              std::int32_t depreciates);
  void MoveSubtree(std::int32_t id, const std::string& from, std::int32_t from_level,
                   const std::string& to, const std::string& name, std::int32_t depreciates);
  void CheckAccess(std::int32_t right);
  // What a new code needs: that it is free, that its parent (if any) exists
  // and holds no cards, and the setting that allows the call.
  NewCodePlace CheckPlace(const std::string& number, const char* category, const char* key);
  void WriteLog(const std::string& description);
  std::int64_t ReadOneInteger(const SqliteStatement& statement);

  Caller caller_;
  SqliteConnection db_;
  SqliteStatement begin_, commit_, access_, by_id_, by_number_, all_, place_, insert_, flag_parent_,
      current_, rename_, move_, node_, delete_check_, delete_, reflag_parent_, log_, log_since_,
      last_log_id_, log_count_;
  std::vector<SqliteStatement> repairs_;
};

}  // namespace fa::bench
