#include "BenchDatabases.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <stdexcept>

#include "BenchSupport.h"
#include "PostgresClient.h"
#include "PostgresFloor.h"
#include "PostgresServer.h"
#include "SameWorkPostgres.h"
#include "SameWorkSqlite.h"
#include "SqliteFloor.h"
#include "ado/Connection.h"
#include "ado/SessionPool.h"
#include "components/SiblingSupport.h"
#include "data/CDataSource.h"
#include "data/Dialect.h"
#include "data/SchemaInstaller.h"
#include "runtime/TransactionScope.h"

namespace fa::bench {

namespace {

// The qualifier is needed: without it the name would mean this namespace's own PostgresServer,
// which has no quoting function.
std::string Quoted(const std::string& value) {
  return testkit::PostgresServer::QuotedConninfoValue(value);
}

// The descriptor the component's callers pass.
std::string ComponentDescriptor(const std::string& connect_string, const std::string& product,
                                const std::string& version) {
  // The connect string has semicolons of its own, so braces mark where it starts and ends.
  return "ConnectString={" + connect_string + "};LANGUAGE=CHS;UserID=1;DBMS Name=" + product +
         ";DBMS Version=" + version;
}

// The caller as the log records it: user 1, no machine or address, and the
// descriptor without its password, as the component's log writer keeps it
// (worked out once, not per call).
Caller LoggedCaller(const std::string& descriptor) {
  return {1, "", "", SiblingSupport::WithoutSecrets(descriptor)};
}

// The status table's history triggers, dropped for a run that measures
// what the history costs (FASTATUS_BENCH_HISTORY=off, bench/compare
// --no-history). Calls still name their change; nothing reads it.
void DropHistoryTriggers(Connection& connection) {
  const bool postgres = CDataSource::DialectOf(connection).Name() == "PostgreSQL";
  for (const char* trigger : {"tr_FAStatus_HistoryInsert", "tr_FAStatus_HistoryUpdate",
                              "tr_FAStatus_HistoryUpdateMany", "tr_FAStatus_HistoryDelete"}) {
    connection.Execute(std::string("DROP TRIGGER IF EXISTS ") + trigger +
                       (postgres ? " ON t_FAStatus" : ""));
  }
}

// Creates the component's schema through the component's own connection.
void InstallSchema(const std::string& connect_string) {
  TransactionScope scope;
  auto connection = Connection::Create();
  connection->Open(connect_string);
  SchemaInstaller::Install(*connection);
  // An unset variable reads as empty and keeps the triggers. Dropping them here comes before the
  // floor fills the table.
  if (Env("FASTATUS_BENCH_HISTORY") == "off") DropHistoryTriggers(*connection);
  scope.Complete();
}

}  // namespace

const char* EngineName(Engine engine) {
  return engine == Engine::kSqlite ? "sqlite" : "postgresql";
}

std::optional<PostgresServer> PostgresServer::FromEnvironment() {
  PostgresServer server{Env("FASTATUS_PG_HOST"), Env("FASTATUS_PG_PORT"), Env("FASTATUS_PG_USER"),
                        Env("FASTATUS_PG_PASSWORD")};
  // The port alone decides whether a server is named; user and password may stay empty.
  if (server.port.empty()) return std::nullopt;
  if (server.host.empty()) server.host = "127.0.0.1";
  return server;
}

// An unset password is empty here, and libpq needs quotes around an empty value: without them it
// would take the next keyword for the value.
std::string PostgresServer::Conninfo(const std::string& database) const {
  return "host=" + Quoted(host) + " port=" + Quoted(port) + " dbname=" + Quoted(database) +
         " user=" + Quoted(user) + " password=" + Quoted(password);
}

std::string PostgresServer::ConnectString(const std::string& database) const {
  return "Provider=PostgreSQL;host=" + host + ";port=" + port + ";dbname=" + database +
         ";user=" + user + ";password=" + password;
}

// Takes ownership of both floors but keeps a mere reference to the tree, which must outlive this
// object.
BenchDatabase::BenchDatabase(const std::string& descriptor, bool remote, const StatusTree& tree,
                             std::unique_ptr<FloorOperations> floor,
                             std::unique_ptr<LoggingOperations> same_work)
    : tree_(tree),
      component_(std::make_unique<ComponentOperations>(descriptor, remote)),
      floor_(std::move(floor)),
      same_work_(std::move(same_work)) {}

void BenchDatabase::Settle() {
  same_work_->ClearLog();
  floor_->Settle();
}

Databases::Databases(std::optional<PostgresServer> postgres) : postgres_(std::move(postgres)) {
  // Map nodes do not move, so the references that the databases hold stay valid. Tree() throws for
  // a size outside kTableSizes.
  for (const std::int32_t rows : kTableSizes) trees_.emplace(rows, StatusTree(rows));
}

Databases::~Databases() {
  // Left to member destruction, the scratch databases would go before the sides that use them,
  // being declared last.
  databases_.clear();
  // Pooled sessions still point at the databases; close them first.
  SessionPool::Instance().Clear();
  postgres_databases_.clear();
  if (!folder_.empty()) {
    // With an error code, a failed removal is reported instead of thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

BenchDatabase& Databases::Get(Engine engine, std::int32_t rows) {
  const auto key = std::make_pair(engine, rows);
  auto found = databases_.find(key);
  if (found == databases_.end()) {
    // The build runs before the entry is added, so one that throws leaves nothing cached and the
    // next call tries again.
    found =
        databases_.emplace(key, engine == Engine::kSqlite ? BuildSqlite(rows) : BuildPostgres(rows))
            .first;
  }
  return *found->second;
}

std::unique_ptr<BenchDatabase> Databases::BuildSqlite(std::int32_t rows) {
  if (folder_.empty()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fastatus-bench.XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so pattern then holds the real path.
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

std::unique_ptr<BenchDatabase> Databases::BuildPostgres(std::int32_t rows) {
  // Needs HasPostgres() to be true. The scratch database is stored first, so this object owns it
  // even when a later step throws.
  const std::string& name =
      postgres_databases_
          .emplace_back(std::make_unique<testkit::ScratchPostgresDatabase>("fastatus_bench_"))
          ->Name();
  std::string version;
  {
    const PgConnection admin = PgConnect(postgres_->Conninfo("postgres"));
    // Keeps the major version: 150004 / 10000 gives 15.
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

}  // namespace fa::bench
