// The databases of the status benchmarks: one table of each size on each
// engine, with every side ready to run on it, built on first use and
// removed at the end.
#pragma once

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "ComponentOperations.h"
#include "PostgresClient.h"
#include "PostgresFloor.h"
#include "SameWorkPostgres.h"
#include "SameWorkSqlite.h"
#include "ScratchPostgresDatabase.h"
#include "SqliteClient.h"
#include "SqliteFloor.h"
#include "StatusSides.h"
#include "StatusTree.h"
#include "ado/Connection.h"
#include "ado/SessionPool.h"
#include "components/SiblingSupport.h"
#include "data/SchemaInstaller.h"
#include "runtime/TransactionScope.h"

namespace fa::bench {

constexpr std::int32_t kTableSizes[] = {1'000, 10'000, 100'000};
// Subtree sizes of the move besides 1% of the table.
constexpr std::int32_t kFixedSubtreeSizes[] = {1'000};
// Subtree sizes of the previewed move.
constexpr std::int32_t kPreviewSubtreeSizes[] = {1'000, 10'000};

enum class Engine { kSqlite, kPostgres };

inline const char* EngineName(Engine engine) {
  return engine == Engine::kSqlite ? "sqlite" : "postgresql";
}

// A PostgreSQL server from the environment, when one is named.
struct PostgresServer {
  std::string host, port, user, password;

  static std::optional<PostgresServer> FromEnvironment() {
    PostgresServer server{Env("FASTATUS_PG_HOST"), Env("FASTATUS_PG_PORT"), Env("FASTATUS_PG_USER"),
                          Env("FASTATUS_PG_PASSWORD")};
    if (server.port.empty()) return std::nullopt;
    if (server.host.empty()) server.host = "127.0.0.1";
    return server;
  }

  // libpq's form: every value quoted, so that none can hold a blank.
  [[nodiscard]] std::string Conninfo(const std::string& database) const {
    return "host=" + Quoted(host) + " port=" + Quoted(port) + " dbname=" + Quoted(database) +
           " user=" + Quoted(user) + " password=" + Quoted(password);
  }

  // The component's form.
  [[nodiscard]] std::string ConnectString(const std::string& database) const {
    return "Provider=PostgreSQL;host=" + host + ";port=" + port + ";dbname=" + database +
           ";user=" + user + ";password=" + password;
  }

 private:
  static std::string Quoted(const std::string& value) {
    std::string quoted = "'";
    for (const char c : value) {
      if (c == '\\' || c == '\'') quoted += '\\';
      quoted += c;
    }
    return quoted + "'";
  }
};

// The descriptor the component's callers pass.
inline std::string ComponentDescriptor(const std::string& connect_string,
                                       const std::string& product, const std::string& version) {
  return "ConnectString={" + connect_string + "};LANGUAGE=CHS;UserID=1;DBMS Name=" + product +
         ";DBMS Version=" + version;
}

// The caller as the log records it: user 1, no machine or address, and the
// descriptor without its password, as the component's log writer keeps it
// (worked out once, not per call).
inline Caller LoggedCaller(const std::string& descriptor) {
  return {1, "", "", SiblingSupport::WithoutSecrets(descriptor)};
}

// One table of one size on one engine, with every side ready to run on it.
class BenchDatabase {
 public:
  BenchDatabase(const std::string& descriptor, bool remote, const StatusTree& tree,
                std::unique_ptr<FloorOperations> floor,
                std::unique_ptr<LoggingOperations> same_work)
      : tree_(tree),
        component_(std::make_unique<ComponentOperations>(descriptor, remote)),
        floor_(std::move(floor)),
        same_work_(std::move(same_work)) {}

  [[nodiscard]] const StatusTree& Tree() const { return tree_; }
  [[nodiscard]] ComponentOperations& Component() { return *component_; }
  [[nodiscard]] FloorOperations& Floor() { return *floor_; }
  [[nodiscard]] LoggingOperations& SameWork() { return *same_work_; }

  // The storage and the log in a like state before each run, untimed.
  void Settle() {
    same_work_->ClearLog();
    floor_->Settle();
  }

 private:
  const StatusTree& tree_;
  std::unique_ptr<ComponentOperations> component_;
  std::unique_ptr<FloorOperations> floor_;
  std::unique_ptr<LoggingOperations> same_work_;
};

// Creates the component's schema through the component's own connection.
inline void InstallSchema(const std::string& connect_string) {
  TransactionScope scope;
  auto connection = Connection::Create();
  connection->Open(connect_string);
  SchemaInstaller::Install(*connection);
  scope.Complete();
}

// Every database of the run: built on first use, removed at the end.
class Databases {
 public:
  explicit Databases(std::optional<PostgresServer> postgres) : postgres_(std::move(postgres)) {
    for (const std::int32_t rows : kTableSizes) trees_.emplace(rows, StatusTree(rows));
  }

  ~Databases() {
    databases_.clear();
    // Pooled sessions still point at the databases; close them first.
    SessionPool::Instance().Clear();
    postgres_databases_.clear();
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }
  Databases(const Databases&) = delete;
  Databases& operator=(const Databases&) = delete;

  [[nodiscard]] const StatusTree& Tree(std::int32_t rows) const { return trees_.at(rows); }
  [[nodiscard]] bool HasPostgres() const { return postgres_.has_value(); }

  BenchDatabase& Get(Engine engine, std::int32_t rows) {
    const auto key = std::make_pair(engine, rows);
    auto found = databases_.find(key);
    if (found == databases_.end()) {
      found = databases_
                  .emplace(key, engine == Engine::kSqlite ? BuildSqlite(rows) : BuildPostgres(rows))
                  .first;
    }
    return *found->second;
  }

 private:
  std::unique_ptr<BenchDatabase> BuildSqlite(std::int32_t rows) {
    if (folder_.empty()) {
      std::string pattern =
          (std::filesystem::temp_directory_path() / "fastatus-bench.XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder");
      folder_ = pattern;
    }
    const std::string file = (folder_ / ("status_" + std::to_string(rows) + ".db")).string();
    const std::string connect_string = "Provider=SQLite;Data Source=" + file;
    InstallSchema(connect_string);
    auto floor = std::make_unique<SqliteFloor>(file);
    floor->Fill(Tree(rows));
    const std::string descriptor = ComponentDescriptor(connect_string, "SQLite", "3");
    return std::make_unique<BenchDatabase>(
        descriptor, false, Tree(rows), std::move(floor),
        std::make_unique<SameWorkSqlite>(file, LoggedCaller(descriptor)));
  }

  std::unique_ptr<BenchDatabase> BuildPostgres(std::int32_t rows) {
    const std::string& name =
        postgres_databases_
            .emplace_back(std::make_unique<testkit::ScratchPostgresDatabase>("fastatus_bench_"))
            ->Name();
    std::string version;
    {
      const PgConnection admin = PgConnect(postgres_->Conninfo("postgres"));
      version = std::to_string(PQserverVersion(admin.get()) / 10'000);
    }
    const std::string connect_string = postgres_->ConnectString(name);
    InstallSchema(connect_string);
    auto floor = std::make_unique<PostgresFloor>(postgres_->Conninfo(name));
    floor->Fill(Tree(rows));
    const std::string descriptor = ComponentDescriptor(connect_string, "PostgreSQL", version);
    return std::make_unique<BenchDatabase>(
        descriptor, true, Tree(rows), std::move(floor),
        std::make_unique<SameWorkPostgres>(postgres_->Conninfo(name), LoggedCaller(descriptor)));
  }

  std::optional<PostgresServer> postgres_;
  std::map<std::int32_t, StatusTree> trees_;
  std::map<std::pair<Engine, std::int32_t>, std::unique_ptr<BenchDatabase>> databases_;
  std::filesystem::path folder_;
  std::vector<std::unique_ptr<testkit::ScratchPostgresDatabase>> postgres_databases_;
};

}  // namespace fa::bench
