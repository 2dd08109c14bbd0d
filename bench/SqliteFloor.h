// The SQLite floor: the least work for the same effect, on SQLite's own
// client with prepared statements.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FloorOperations.h"
#include "SqliteClient.h"
#include "SqliteConnection.h"
#include "StatusSides.h"
#include "StatusTree.h"

namespace fa::bench {

class SqliteFloor : public FloorOperations {
 public:
  explicit SqliteFloor(const std::string& file);

  // Loads the tree in one transaction, then gathers planner statistics.
  void Fill(const StatusTree& tree);

  void ReadById(std::int32_t id) override;
  void ReadByNumber(const std::string& number) override;
  std::int64_t ReadAll() override;
  std::string Snapshot() override;

  // Moves the write-ahead log back into the database file.
  void Settle() override;

  std::int32_t CreateLeaf(const NewStatus& status) override;
  void DeleteLeaf(std::int32_t id) override;
  void Rename(const TreeRow& row, const std::string& name) override;
  void Move(const TreeRow& node, const std::string& from, const std::string& to) override;

 private:
  void Prepare();

  // Reads every status in code order; returns how many there were.
  template <typename Visit>
  std::int64_t EachRow(Visit visit);
  void ReadOne(const SqliteStatement& statement);

  SqliteConnection db_;
  SqliteStatement by_id_, by_number_, all_, begin_, commit_, insert_, flag_parent_, delete_,
      reflag_parent_, rename_, move_;
  std::vector<SqliteStatement> repairs_;
};

}  // namespace fa::bench
