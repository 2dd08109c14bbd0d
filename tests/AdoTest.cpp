// The ADO layer on every engine: recordsets both ways, commands with
// parameters, errors recorded on the connection.
#include <gtest/gtest.h>

#include "TestDatabases.h"
#include "platform/AdoConstants.h"
#include "platform/Command.h"
#include "platform/Recordset.h"

namespace fa {
namespace {

using test::Engine;
using test::TestDatabase;

class AdoTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    FASTATUS_SKIP_IF_UNAVAILABLE(GetParam());
    db_ = std::make_unique<TestDatabase>(GetParam());
    db_->Exec(
        "CREATE TABLE t_Item (FID INTEGER PRIMARY KEY, FNumber VARCHAR(80) NOT NULL, "
        "FName VARCHAR(80))");
    db_->Exec("CREATE UNIQUE INDEX ix_Item ON t_Item (FNumber)");
    db_->Exec(
        "INSERT INTO t_Item VALUES (1, '01', 'in use'), (2, '02', NULL), (3, '03', "
        "'idle')");
  }
  std::unique_ptr<TestDatabase> db_;
};

TEST_P(AdoTest, ClientAndServerRecordsetsReadTheSameRows) {
  for (const std::int32_t location : {ado::adUseClient, ado::adUseServer}) {
    auto rows = Recordset::Create();
    rows->SetCursorLocation(location);
    rows->Open("SELECT FID, FNumber, FName FROM t_Item ORDER BY FNumber", db_->Open());
    EXPECT_EQ(rows->RecordCount(), location == ado::adUseClient ? 3 : -1);
    EXPECT_FALSE(rows->Bof());
    std::vector<std::string> numbers;
    for (; !rows->Eof(); rows->MoveNext()) {
      numbers.push_back(rows->GetFields().Item("fnumber").Value().ToText());
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"01", "02", "03"})) << location;
    EXPECT_THROW((void)rows->GetFields().Item("FNumber").Value(), ComError) << "no current row";
  }
}

TEST_P(AdoTest, EmptyResultIsAtBofAndEof) {
  auto rows = Recordset::Create();
  rows->Open("SELECT FID FROM t_Item WHERE FID = 99", db_->Open());
  EXPECT_TRUE(rows->Bof());
  EXPECT_TRUE(rows->Eof());
}

TEST_P(AdoTest, CommandBindsParametersInOrder) {
  auto command = Command::Create();
  command->SetActiveConnection(db_->Open());
  command->SetCommandText("UPDATE t_Item SET FName = ? WHERE FNumber = ? OR FID = ?");
  auto& parameters = command->GetParameters();
  parameters.Append(Command::CreateParameter("", ado::adVarChar, 1, 80, Variant("在用 'quoted'")));
  parameters.Append(Command::CreateParameter("", ado::adVarChar, 1, 20, Variant("01")));
  parameters.Append(Command::CreateParameter("", ado::adInteger, 1, 4, Variant(std::int32_t{3})));
  std::int64_t affected = 0;
  command->Execute(&affected);
  EXPECT_EQ(affected, 2);
  parameters.Delete(0);
  EXPECT_EQ(parameters.Count(), 2u);

  auto query = Command::Create();
  query->SetActiveConnection(db_->Open());
  query->SetCommandText("SELECT FName FROM t_Item WHERE FNumber = ?");
  query->GetParameters().Append(Command::CreateParameter("", ado::adVarChar, 1, 20, Variant("03")));
  const auto rows = query->Execute();
  ASSERT_FALSE(rows->Eof());
  EXPECT_EQ(rows->GetFields().Item(std::size_t{0}).Value(), Variant("在用 'quoted'"));
}

TEST_P(AdoTest, NullColumnsComeBackNull) {
  auto rows = Recordset::Create();
  rows->Open("SELECT FName FROM t_Item WHERE FID = 2", db_->Open());
  EXPECT_TRUE(rows->GetFields().Item(std::size_t{0}).Value().IsNull());
}

TEST_P(AdoTest, FailureIsRaisedAndRecordedInErrors) {
  auto connection = db_->Open();
  try {
    connection->Execute("INSERT INTO t_Item (FID, FNumber) VALUES (4, '01')");
    FAIL() << "a duplicate code must be refused";
  } catch (const ComError& error) {
    EXPECT_EQ(error.SqlState().substr(0, 2), "23");
  }
  ASSERT_GE(connection->Errors().Count(), 1u);
  EXPECT_EQ(connection->Errors().Item(0).sql_state.substr(0, 2), "23");
  EXPECT_THROW(connection->Execute("SELEC nonsense"), ComError);
  EXPECT_EQ(connection->Errors().Item(0).sql_state.substr(0, 2), "42");
}

TEST_P(AdoTest, PropertiesNameTheProduct) {
  auto connection = db_->Open();
  connection->Properties().Refresh();
  const std::string name = connection->Properties().Item("dbms name").ToText();
  EXPECT_EQ(name, db_->IsPostgres() ? "PostgreSQL" : "SQLite");
  EXPECT_THROW((void)connection->Properties().Item("No Such Property"), ComError);
}

FASTATUS_INSTANTIATE_FOR_ENGINES(AdoTest);

}  // namespace
}  // namespace fa
