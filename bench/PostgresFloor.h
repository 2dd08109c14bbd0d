// The PostgreSQL floor: the least work for the same effect, on libpq with
// prepared statements, in as few round trips as possible.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FloorOperations.h"
#include "PostgresClient.h"
#include "StatusSides.h"
#include "StatusTree.h"

namespace fa::bench {

class PostgresFloor : public FloorOperations {
 public:
  explicit PostgresFloor(const std::string& conninfo);

  // Loads the tree with COPY in one transaction, moves the identity past
  // the ids given, then gathers planner statistics.
  void Fill(const StatusTree& tree);

  void ReadById(std::int32_t id) override;
  void ReadByNumber(const std::string& number) override;
  std::int64_t ReadAll() override;
  std::string Snapshot() override;

  // Frees dead row versions, which the component's scans would otherwise
  // read through.
  void Settle() override;

  [[nodiscard]] std::optional<std::uint64_t> RoundTrips() const override { return round_trips_; }

  std::int32_t CreateLeaf(const NewStatus& status) override;
  void DeleteLeaf(std::int32_t id) override;
  void Rename(const TreeRow& row, const std::string& name) override;
  void Move(const TreeRow& node, const std::string& from, const std::string& to) override;

 private:
  // BEGIN now, ROLLBACK unless committed.
  class Transaction;

  void Prepare();
  void Define(const char* name, const std::string& sql);
  // One round trip each, counted.
  void Exec(const char* sql);
  // Runs a prepared statement with text parameters; rows come back binary.
  PgResult Execute(const char* name, const std::vector<const char*>& parameters);

  PgConnection connection_;
  std::uint64_t round_trips_ = 0;
};

}  // namespace fa::bench
