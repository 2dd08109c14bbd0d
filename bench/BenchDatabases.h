// The databases of the status benchmarks: one table of each size on each
// engine, with every side ready to run on it, built on first use and
// removed at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ComponentOperations.h"
#include "FloorOperations.h"
#include "ScratchPostgresDatabase.h"
#include "StatusSides.h"
#include "StatusTree.h"

namespace fa::bench {

constexpr std::int32_t kTableSizes[] = {1'000, 10'000, 100'000};
// Subtree sizes of the move besides 1% of the table.
constexpr std::int32_t kFixedSubtreeSizes[] = {1'000};
// Subtree sizes of the previewed move.
constexpr std::int32_t kPreviewSubtreeSizes[] = {1'000, 10'000};

enum class Engine { kSqlite, kPostgres };

const char* EngineName(Engine engine);

// A PostgreSQL server from the environment, when one is named.
struct PostgresServer {
  std::string host, port, user, password;

  static std::optional<PostgresServer> FromEnvironment();

  // libpq's form: every value quoted, so that none can hold a blank.
  [[nodiscard]] std::string Conninfo(const std::string& database) const;

  // The component's form.
  [[nodiscard]] std::string ConnectString(const std::string& database) const;
};

// One table of one size on one engine, with every side ready to run on it.
class BenchDatabase {
 public:
  BenchDatabase(const std::string& descriptor, bool remote, const StatusTree& tree,
                std::unique_ptr<FloorOperations> floor,
                std::unique_ptr<LoggingOperations> same_work);

  [[nodiscard]] const StatusTree& Tree() const { return tree_; }
  [[nodiscard]] ComponentOperations& Component() { return *component_; }
  [[nodiscard]] FloorOperations& Floor() { return *floor_; }
  [[nodiscard]] LoggingOperations& SameWork() { return *same_work_; }

  // The storage and the log in a like state before each run, untimed.
  void Settle();

 private:
  const StatusTree& tree_;
  std::unique_ptr<ComponentOperations> component_;
  std::unique_ptr<FloorOperations> floor_;
  std::unique_ptr<LoggingOperations> same_work_;
};

// Every database of the run: built on first use, removed at the end.
class Databases {
 public:
  explicit Databases(std::optional<PostgresServer> postgres);
  ~Databases();
  Databases(const Databases&) = delete;
  Databases& operator=(const Databases&) = delete;

  [[nodiscard]] const StatusTree& Tree(std::int32_t rows) const { return trees_.at(rows); }
  [[nodiscard]] bool HasPostgres() const { return postgres_.has_value(); }

  BenchDatabase& Get(Engine engine, std::int32_t rows);

 private:
  std::unique_ptr<BenchDatabase> BuildSqlite(std::int32_t rows);
  std::unique_ptr<BenchDatabase> BuildPostgres(std::int32_t rows);

  std::optional<PostgresServer> postgres_;
  std::map<std::int32_t, StatusTree> trees_;
  std::map<std::pair<Engine, std::int32_t>, std::unique_ptr<BenchDatabase>> databases_;
  std::filesystem::path folder_;
  std::vector<std::unique_ptr<testkit::ScratchPostgresDatabase>> postgres_databases_;
};

}  // namespace fa::bench
