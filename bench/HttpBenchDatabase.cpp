/*
 * Makes one database on the chosen engine, fills it with a three-level tree of statuses and adds a
 * token for callers to use. CreateEmpty must run first, because it sets the descriptor that both
 * Fill and the token store work with. Fill records the id and number of each status it creates,
 * and the middle-level numbers separately as groups.
 */
#include "HttpBenchDatabase.h"

#include "BenchSupport.h"
#include "PostgresServer.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "admin/TokenStore.h"
#include "ado/BoundCommand.h"
#include "ado/Connection.h"
#include "ado/Recordset.h"
#include "ado/SessionPool.h"
#include "data/SchemaInstaller.h"
#include "interfaces/PropertyDictionary.h"
#include "runtime/TransactionScope.h"
#include "status/StatusUpdate.h"

namespace fa::bench {

namespace {

std::shared_ptr<Connection> Open(const std::string& connect_string) {
  auto connection = Connection::Create();
  connection->Open(connect_string);
  return connection;
}

// The major version, which the descriptor names so that the component picks
// the dialect the server speaks.
std::string PostgresMajorVersion(const std::string& connect_string) {
  // The server reports its version as one number in text form: 150004 gives 15.
  const auto rows = BoundCommand(Open(connect_string), "SHOW server_version_num").Query();
  return std::to_string(std::stoi(rows->CurrentRow()[0].ToText()) / 10'000);
}

// The codes of the tree, parents before children.
std::vector<std::string> TreeNumbers(std::int32_t count) {
  std::vector<std::string> numbers;
  // The 10 top codes and 100 middle codes take 110 of the rows; the leaves are the rest.
  const std::int32_t leaves = count - 110;
  for (std::int32_t top = 1; top <= 10; ++top) {
    const std::string top_number = ZeroPadded(top, 2);
    numbers.push_back(top_number);
    for (std::int32_t middle = 1; middle <= 10; ++middle) {
      const std::string middle_number = top_number + "." + ZeroPadded(middle, 2);
      numbers.push_back(middle_number);
      const std::int32_t group = (top - 1) * 10 + (middle - 1);
      // Taking differences of rounded-down bounds spreads the leaves evenly and loses none. For
      // 1000 rows there are 890 leaves: group 0 spans 0 to 8 and gets 8, group 1 spans 8 to 17 and
      // gets 9, and the last bound is exactly 890.
      const std::int32_t first = leaves * group / 100;
      const std::int32_t last = leaves * (group + 1) / 100;
      for (std::int32_t leaf = 1; leaf <= last - first; ++leaf) {
        numbers.push_back(middle_number + "." + ZeroPadded(leaf, 4));
      }
    }
  }
  return numbers;
}

}  // namespace

const char* EngineName(Engine engine) {
  return engine == Engine::kSqlite ? "sqlite" : "postgresql";
}

HttpBenchDatabase::HttpBenchDatabase(Engine engine, std::int32_t rows) : engine_(engine) {
  // Exactly 110 rows gives a tree without leaves; fewer would make the leaf count negative while
  // the 110 upper codes were still created.
  if (rows < 110) throw std::invalid_argument("the tree needs at least 110 rows");
  CreateEmpty();
  Fill(rows);
  token_ = TokenStore(descriptor_).Add(1, "fastatus_bench_http").token;
}

HttpBenchDatabase::~HttpBenchDatabase() {
  // Pooled sessions still point at the database; close them before it
  // goes (with the member, after this body).
  SessionPool::Instance().Clear();
  // Stays empty on PostgreSQL, where no folder is made.
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

void HttpBenchDatabase::CreateEmpty() {
  const std::string name =
      "fastatus_http_" + std::to_string(::getpid()) + "_" + EngineName(engine_);
  std::string product = "SQLite";
  std::string version = "3";
  if (engine_ == Engine::kSqlite) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fastatus-bench-http.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder");
    folder_ = pattern;
    connect_string_ = "Provider=SQLite;Data Source=" + (folder_ / (name + ".db")).string();
  } else {
    postgres_ = std::make_unique<testkit::ScratchPostgresDatabase>("fastatus_http_");
    connect_string_ = testkit::PostgresServer::NativeConnectString(postgres_->Name());
    product = "PostgreSQL";
    // Asked before the descriptor is put together, since the descriptor carries the version.
    version = PostgresMajorVersion(connect_string_);
  }
  descriptor_ = "ConnectString={" + connect_string_ +
                "};LANGUAGE=CHS;UserID=1;DBMS Name=" + product + ";DBMS Version=" + version;
  // The schema has a scope of its own, completed before Fill opens another for the rows.
  TransactionScope scope;
  SchemaInstaller::Install(*Open(connect_string_));
  scope.Complete();
}

// Through the component, as a host fills the table, in one transaction.
void HttpBenchDatabase::Fill(std::int32_t rows) {
  TransactionScope scope;
  StatusUpdate writer;
  for (const std::string& number : TreeNumbers(rows)) {
    PropertyDictionary prop;
    prop.SetValue("FNumber", Variant(number));
    prop.SetValue("FName", Variant("状态 " + number + " 名称"));
    prop.SetValue("FWhetherDepr", Variant(std::int32_t{1}));
    statuses_.push_back({writer.Create(descriptor_, prop), number});
    // Five characters is a middle code such as 01.01; top codes have two and leaves such as
    // 01.01.0001 at least ten.
    if (number.size() == 5) groups_.push_back(number);
  }
  scope.Complete();
}

}  // namespace fa::bench
