// What the ODBC provider does on its own: the connection string it hands
// the driver manager, and what it takes from the driver. What every
// provider does is checked on every engine by ProviderContractTest.
#include "providers/OdbcProvider.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestDatabases.h"

namespace fa {
namespace {

using test::Engine;

// The databases behind an ODBC driver: SQLite through the SQLite3 driver,
// PostgreSQL through psqlODBC.
class OdbcProviderTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    FASTATUS_SKIP_IF_UNAVAILABLE(GetParam());
    db_ = std::make_unique<test::TestDatabase>(GetParam());
  }

  std::unique_ptr<test::TestDatabase> db_;
  OdbcProvider provider_;
};

TEST_P(OdbcProviderTest, OpensWithTheAdoProviderEntryAnywhere) {
  // The ADO provider entry is no driver keyword: the provider must drop it
  // wherever it stands, or the driver refuses the whole string.
  const std::string driver_string = db_->ConnectString();
  const std::size_t first_end = driver_string.find(';') + 1;
  const std::string cases[] = {
      "Provider=MSDASQL;" + driver_string,
      driver_string.substr(0, first_end) + "Provider=MSDASQL;" + driver_string.substr(first_end),
      driver_string + ";Provider=MSDASQL.1",
  };
  for (const std::string& connect_string : cases) {
    const std::unique_ptr<Session> session = provider_.Open(connect_string);
    std::vector<Variant> row;
    ASSERT_TRUE(session->Query("SELECT 1", {})->Fetch(row)) << connect_string;
    EXPECT_EQ(row.at(0).ToInt32(), 1) << connect_string;
  }
}

TEST_P(OdbcProviderTest, TakesPropertiesFromTheDriver) {
  const std::unique_ptr<Session> session = provider_.Open(db_->ConnectString());
  const std::map<std::string, Variant> properties = session->Properties();
  const auto like_escape = properties.find("Like Escape Clause");
  ASSERT_NE(like_escape, properties.end());
  // The SQLite3 driver does not claim the ESCAPE clause, though SQLite has it.
  EXPECT_TRUE(like_escape->second == Variant(GetParam() == Engine::kSqliteOdbc ? "N" : "Y"));
}

INSTANTIATE_TEST_SUITE_P(Drivers, OdbcProviderTest,
                         ::testing::Values(Engine::kSqliteOdbc, Engine::kPostgresOdbc),
                         [](const auto& param_info) { return test::EngineName(param_info.param); });

TEST(OdbcProvider, DropsAdoProviderEntry) {
  const struct {
    const char* given;
    const char* expected;
  } cases[] = {
      {"Provider=MSDASQL;Driver=SQLite3;Database=a.db", "Driver=SQLite3;Database=a.db"},
      {"Driver=SQLite3; provider = msdasql.1 ;Database=a.db", "Driver=SQLite3;Database=a.db"},
      {"DSN=books;Provider=MSDASQL", "DSN=books;"},
      {"Driver={My Driver};PWD={a;Provider=MSDASQL;}}b}",
       "Driver={My Driver};PWD={a;Provider=MSDASQL;}}b}"},
      {"Driver=X;Provider=MSDASQLX", "Driver=X;Provider=MSDASQLX"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OdbcProvider::DriverConnectString(c.given), c.expected) << c.given;
  }
}

TEST(OdbcProvider, ReportsDriverManagerErrors) {
  try {
    OdbcProvider().Open("Driver=No Such Driver;Database=x");
    FAIL() << "no error raised";
  } catch (const DatabaseError& error) {
    // unixODBC gives only a general warning record for a missing driver.
    EXPECT_EQ(error.Number(), kErrFail);
    EXPECT_NE(error.Description().find("No Such Driver"), std::string::npos) << error.what();
    EXPECT_EQ(error.Source(), "ODBC provider");
  }
}

}  // namespace
}  // namespace fa
