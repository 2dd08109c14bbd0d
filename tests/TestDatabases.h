// Real databases for the integration tests: every engine that can run here,
// each test on a database of its own that is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScratchPostgresDatabase.h"
#include "StatusRow.h"
#include "UniqueName.h"
#include "ado/Connection.h"
#include "interfaces/PropertyDictionary.h"

namespace fa::test {

enum class Engine { kSqliteNative, kSqliteOdbc, kPostgresOdbc, kPostgresNative };

// The value of an environment variable; none when unset or empty.
std::optional<std::string> Environment(const char* name);
using testkit::UniqueName;

std::string EngineName(Engine engine);
// Every engine; the PostgreSQL ones need the server that the test command
// starts (FASTATUS_PG_* in the environment).
std::vector<Engine> AllEngines();
// Whether the engine can run here; `why` says what is missing. Under CI
// (CI=true) a missing engine is a failure, not a skip: see
// FASTATUS_SKIP_IF_UNAVAILABLE.
bool EngineAvailable(Engine engine, std::string* why);

// A new, empty database, removed when the object goes.
class TestDatabase {
 public:
  explicit TestDatabase(Engine engine);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  [[nodiscard]] Engine GetEngine() const { return engine_; }
  [[nodiscard]] const std::string& ConnectString() const { return connect_string_; }
  // A whole connection descriptor for the database; `extra` entries are
  // appended (e.g. "LANGUAGE=EN").
  [[nodiscard]] std::string Descriptor(const std::string& language = "CHS",
                                       const std::string& user_id = "1") const;
  [[nodiscard]] std::shared_ptr<Connection> Open() const;
  // Creates the component's tables and seed data.
  void InstallSchema() const;
  // Runs one statement outside any transaction.
  void Exec(const std::string& sql) const;
  // Runs a script whose statements may hold ";" (trigger bodies), on the
  // engine's native client where the ODBC driver would split it.
  void ExecScript(const std::string& sql) const;
  [[nodiscard]] bool IsPostgres() const {
    return engine_ == Engine::kPostgresOdbc || engine_ == Engine::kPostgresNative;
  }
  // The first column of the first row of `sql`, as text ("" when no row).
  [[nodiscard]] std::string Scalar(const std::string& sql) const;

 private:
  Engine engine_;
  std::string connect_string_;
  std::string file_;  // SQLite
  std::unique_ptr<testkit::ScratchPostgresDatabase> postgres_;
};

using testkit::StatusRow;
// Every row of t_FAStatus but FID 0, by FID: its id, code, name, level,
// parent and leaf flag (the other columns keep StatusRow's defaults); a
// null text reads as "".
std::map<std::int32_t, StatusRow> StatusRows(const TestDatabase& db);
// Adds a test failure for each break in the tree: a code held twice, a
// parent missing or unlike the code without its last segment, a level not
// one below the parent's, a leaf flag unlike "nothing beneath". `when`
// labels the failures.
void ExpectConsistentTree(const std::map<std::int32_t, StatusRow>& rows, const std::string& when);

// Another connection in the middle of a write: it holds the status table's
// lock until the object goes or Release.
class TableLockHolder {
 public:
  explicit TableLockHolder(const TestDatabase& db);
  ~TableLockHolder() { Release(); }
  TableLockHolder(const TableLockHolder&) = delete;
  TableLockHolder& operator=(const TableLockHolder&) = delete;

  void Release();

 private:
  std::unique_ptr<Session> session_;
};

// What a writer call takes to create or change a status: its code, name
// and depreciation flag.
std::shared_ptr<PropertyDictionary> StatusProperties(const std::string& number,
                                                     const std::string& name,
                                                     std::int32_t depreciates = 1);

// A test run on each engine (see FASTATUS_INSTANTIATE_FOR_ENGINES) with a
// fresh database holding the component's schema, the default outside
// components registered. A derived SetUp calls this one first and returns
// when IsSkipped() or HasFatalFailure().
class SchemaTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override;
  std::unique_ptr<TestDatabase> db_;
};

}  // namespace fa::test

#define FASTATUS_INSTANTIATE_FOR_ENGINES(suite)                      \
  INSTANTIATE_TEST_SUITE_P(                                          \
      Engines, suite, ::testing::ValuesIn(::fa::test::AllEngines()), \
      [](const auto& param_info) { return ::fa::test::EngineName(param_info.param); })

// Skips the test when the engine cannot run here, or fails it under CI.
#define FASTATUS_SKIP_IF_UNAVAILABLE(engine)                                     \
  do {                                                                           \
    std::string why_unavailable;                                                 \
    if (!::fa::test::EngineAvailable((engine), &why_unavailable)) {              \
      const char* ci = std::getenv("CI");                                        \
      if (ci != nullptr && std::string(ci) == "true") FAIL() << why_unavailable; \
      GTEST_SKIP() << why_unavailable;                                           \
    }                                                                            \
  } while (false)
