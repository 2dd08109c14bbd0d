/*
 * Gives each test a throwaway SQLite or PostgreSQL database, and reads the status table back to
 * check it. The TestDatabase constructor turns the engine into a connect string, and the
 * connections, the descriptor and the lock holder all work from that string. SchemaTest checks
 * that the engine can run before it creates the database and installs the schema. On the way out
 * the shared session pool is emptied first, then the database is removed.
 */
#include "TestDatabases.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <span>

#include "PostgresServer.h"
#include "ado/Recordset.h"
#include "ado/SessionPool.h"
#include "components/DefaultComponents.h"
#include "data/SchemaInstaller.h"
#include "providers/ProviderFactory.h"
#include "runtime/TransactionScope.h"

namespace fa::test {

namespace {

bool PostgresConfigured() { return testkit::PostgresServer::Configured(); }

// Takes a connect string rather than a TestDatabase, so ExecScript can reach the same SQLite file
// through another provider.
void ExecOn(const std::string& connect_string, const std::string& sql) {
  auto connection = Connection::Create();
  connection->Open(connect_string);
  connection->Execute(sql);
}

}  // namespace

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The result becomes the last part of each parameterised test's name, so it must differ per engine
// and hold only characters GoogleTest allows there: letters, digits and underscores.
std::string EngineName(Engine engine) {
  switch (engine) {
    case Engine::kSqliteNative:
      return "SqliteNative";
    case Engine::kSqliteOdbc:
      return "SqliteOdbc";
    case Engine::kPostgresOdbc:
      return "PostgresOdbc";
    case Engine::kPostgresNative:
      return "PostgresNative";
  }
  return "Unknown";
}

std::vector<Engine> AllEngines() {
  return {Engine::kSqliteNative, Engine::kSqliteOdbc, Engine::kPostgresOdbc,
          Engine::kPostgresNative};
}

// `why` is written only when the answer is false; the SQLite engines are reported as available
// without a check.
bool EngineAvailable(Engine engine, std::string* why) {
  const bool postgres = engine == Engine::kPostgresOdbc || engine == Engine::kPostgresNative;
  if (postgres && !PostgresConfigured()) {
    *why = "no PostgreSQL server: run the tests through scripts/with-postgres.sh";
    return false;
  }
  return true;
}

TestDatabase::TestDatabase(Engine engine) : engine_(engine) {
  const std::string name = UniqueName("fatest_");  // a SQLite file's
  switch (engine) {
    case Engine::kSqliteNative:
    case Engine::kSqliteOdbc:
      // Only a path is chosen here; no connection is opened yet. Both SQLite engines use the same
      // kind of file and differ in the connect string alone.
      file_ = (std::filesystem::temp_directory_path() / (name + ".db")).string();
      connect_string_ = engine == Engine::kSqliteNative
                            ? "Provider=SQLite;Data Source=" + file_
                            : "Driver=SQLite3;Database=" + file_ + ";Timeout=30000";
      break;
    case Engine::kPostgresOdbc:
    case Engine::kPostgresNative:
      // The database has to exist before the next statement, which builds the connect string from
      // the name it was given.
      postgres_ = std::make_unique<testkit::ScratchPostgresDatabase>("fatest_");
      connect_string_ = engine == Engine::kPostgresOdbc
                            ? testkit::PostgresServer::OdbcConnectString(postgres_->Name())
                            : testkit::PostgresServer::NativeConnectString(postgres_->Name());
      break;
  }
}

TestDatabase::~TestDatabase() {
  // Pooled sessions still point at the database; drop them before it goes
  // (with the member, after this body).
  SessionPool::Instance().Clear();
  // Empty on PostgreSQL, where postgres_ owns the database instead.
  if (!file_.empty()) {
    std::error_code ignored;
    // SQLite can keep write-ahead, shared-memory and journal files beside the main one. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      std::filesystem::remove(file_ + suffix, ignored);
    }
  }
}

std::string TestDatabase::Descriptor(const std::string& language,
                                     const std::string& user_id) const {
  const bool postgres = IsPostgres();
  // The braces keep the semicolons inside the connect string apart from those between the
  // descriptor's entries, as in ConnectString={Provider=SQLite;Data
  // Source=x.db};LANGUAGE=CHS;UserID=1.
  return "ConnectString={" + connect_string_ + "};LANGUAGE=" + language + ";UserID=" + user_id +
         ";DBMS Name=" + (postgres ? "PostgreSQL" : "SQLite") +
         ";DBMS Version=" + (postgres ? "15" : "3");
}

std::shared_ptr<Connection> TestDatabase::Open() const {
  auto connection = Connection::Create();
  connection->Open(connect_string_);
  return connection;
}

void TestDatabase::InstallSchema() const {
  TransactionScope scope;
  SchemaInstaller::Install(*Open());
  // Reached only when Install returns; an exception leaves the scope without Complete.
  scope.Complete();
}

void TestDatabase::Exec(const std::string& sql) const { Open()->Execute(sql); }

void TestDatabase::ExecScript(const std::string& sql) const {
  if (engine_ == Engine::kSqliteOdbc) {
    ExecOn("Provider=SQLite;Data Source=" + file_, sql);
  } else {
    Exec(sql);
  }
}

std::string TestDatabase::Scalar(const std::string& sql) const {
  auto rows = Recordset::Create();
  rows->Open(sql, Open());
  // A caller can't tell a missing row from a row whose first column is empty text.
  if (rows->Eof()) return {};
  return rows->GetFields().Item(std::size_t{0}).Value().ToText();
}

std::map<std::int32_t, StatusRow> StatusRows(const TestDatabase& db) {
  auto rows = Recordset::Create();
  rows->SetCursorLocation(3);  // adUseClient
  rows->Open(
      "SELECT FID, FNumber, FName, FLevel, FParentID, FDetail FROM t_FAStatus WHERE FID <> 0",
      db.Open());
  const auto text = [](const Variant& value) { return value.IsNull() ? "" : value.ToText(); };
  std::map<std::int32_t, StatusRow> all;
  for (; !rows->Eof(); rows->MoveNext()) {
    // The indexes below follow the order of the SELECT list, so a column added there must go at
    // the end or shift them.
    const std::span<const Variant> row = rows->CurrentRow();
    StatusRow status;
    status.id = row[0].ToInt32();
    status.number = text(row[1]);
    status.name = text(row[2]);
    status.level = row[3].ToInt32();
    status.parent = row[4].ToInt32();
    status.detail = row[5].ToInt32();
    all[status.id] = status;
  }
  return all;
}

void ExpectConsistentTree(const std::map<std::int32_t, StatusRow>& rows, const std::string& when) {
  std::set<std::string> numbers;
  for (const auto& [id, row] : rows) {
    const std::string label = when + ": " + row.number;
    EXPECT_TRUE(numbers.insert(row.number).second) << when << ": code held twice " << row.number;
    // The last dot splits off the final segment: for "1.02.003" the parent's code must be "1.02",
    // and the level one more than that parent's.
    const std::size_t dot = row.number.rfind('.');
    // A top-level code is handled first because its parent is 0, and StatusRows leaves FID 0 out,
    // so a lookup would report a missing parent.
    if (dot == std::string::npos) {
      EXPECT_EQ(row.parent, 0) << label;
      EXPECT_EQ(row.level, 1) << label;
    } else if (const auto parent = rows.find(row.parent); parent == rows.end()) {
      ADD_FAILURE() << label << ": parent " << row.parent << " does not exist";
    } else {
      EXPECT_EQ(parent->second.number, row.number.substr(0, dot)) << label;
      EXPECT_EQ(row.level, parent->second.level + 1) << label;
    }
    // Looks through all rows for each row, so the cost grows with the square of the table. A flag
    // of 1 means nothing lies beneath, 0 means something does.
    bool has_child = false;
    for (const auto& [other_id, other] : rows) has_child |= other.parent == id;
    EXPECT_EQ(row.detail, has_child ? 0 : 1) << label;
  }
}

std::shared_ptr<PropertyDictionary> StatusProperties(const std::string& number,
                                                     const std::string& name,
                                                     std::int32_t depreciates) {
  auto prop = PropertyDictionary::Create();
  prop->SetValue("FNumber", Variant(number));
  prop->SetValue("FName", Variant(name));
  prop->SetValue("FWhetherDepr", Variant(depreciates));
  return prop;
}

void SchemaTest::SetUp() {
  // Skipping or failing in this macro returns from SetUp, which leaves db_ null. That is why a
  // derived SetUp has to check before it uses the database.
  FASTATUS_SKIP_IF_UNAVAILABLE(GetParam());
  DefaultComponents::Register();
  db_ = std::make_unique<TestDatabase>(GetParam());
  db_->InstallSchema();
}

TableLockHolder::TableLockHolder(const TestDatabase& db)
    : session_(ProviderFactory::ForConnectString(db.ConnectString()).Open(db.ConnectString())) {
  session_->Begin(/*for_writing=*/true);
  // On PostgreSQL this mode blocks other writers but lets plain reads through. The SQLite update
  // assigns a column to itself, so it asks for the write lock without changing data.
  session_->Execute(db.IsPostgres() ? "LOCK TABLE t_FAStatus IN SHARE ROW EXCLUSIVE MODE"
                                    : "UPDATE t_FAStatus SET FName = FName WHERE FID = -1",
                    {});
  // A session may hold a lock statement back until its next query.
  (void)session_->Query("SELECT 1", {});
}

// Rolls back, so the table stays as it was. The checks let the destructor call this again after an
// explicit Release.
void TableLockHolder::Release() {
  if (session_ && session_->InTransaction()) session_->Rollback();
}

}  // namespace fa::test
