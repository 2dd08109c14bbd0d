/*
 * Checks how a descriptor becomes database connections: a parser holding the descriptor is handed
 * to the data source, which reads the connect string from it and opens a new connection at every
 * request. A separate table checks the isolation statement chosen for a product and a read-only
 * flag. The connection tests run once per engine, while the table needs no database.
 */
#include "data/CDataSource.h"

#include <gtest/gtest.h>

#include "TestDatabases.h"
#include "data/Dialect.h"

namespace fa {
namespace {

using test::Engine;

class CDataSourceTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    FASTATUS_SKIP_IF_UNAVAILABLE(GetParam());
    db_ = std::make_unique<test::TestDatabase>(GetParam());
    auto parser = std::make_shared<CParse>();
    parser->ParseString(db_->Descriptor());
    source_.ParseObject = parser;
  }
  std::unique_ptr<test::TestDatabase> db_;
  CDataSource source_;
};

TEST_P(CDataSourceTest, EveryReadOpensANewClientSideConnection) {
  for (const bool read_only : {false, true}) {
    source_.SetIsReadOnly(read_only);
    auto first = source_.Connection();
    auto second = source_.Connection();
    // Both connections are still held here, so differing pointers mean two connections and not one
    // address used twice.
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->IsOpen());
    // 3 is ADO's adUseClient, and a command timeout of 0 means waiting without limit.
    EXPECT_EQ(first->CursorLocation(), 3);
    EXPECT_EQ(first->CommandTimeout(), 0);
  }
  EXPECT_EQ(source_.ConnectString(), db_->ConnectString());
}

TEST_P(CDataSourceTest, MissingConnectStringRaisesFive) {
  auto parser = std::make_shared<CParse>();
  parser->ParseString("LANGUAGE=CHS");
  source_.ParseObject = parser;
  try {
    (void)source_.Connection();
    FAIL();
  } catch (const ComError& error) {
    EXPECT_EQ(error.Number(), 5);
  }
}

FASTATUS_INSTANTIATE_FOR_ENGINES(CDataSourceTest);

// The flag changes the statement for SQL Server, and SQLite gets an empty one.
TEST(Dialect, IsolationStatementsFollowTheProduct) {
  const struct {
    const char* product;
    bool read_only;
    const char* expected;
  } cases[] = {
      {"Microsoft SQL Server", true, "SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"},
      {"Microsoft SQL Server", false, "SET TRANSACTION ISOLATION LEVEL READ COMMITTED"},
      {"PostgreSQL", false,
       "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ COMMITTED"},
      {"SQLite", true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Dialect::ForProduct(c.product).IsolationStatement(c.read_only), c.expected)
        << c.product << " " << c.read_only;
  }
}

}  // namespace
}  // namespace fa
