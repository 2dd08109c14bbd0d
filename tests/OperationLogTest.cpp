/*
 * Checks descriptor lookup as plain string work, and the log writer and profile lookup against a
 * real database on each engine. The fixture parses the database's descriptor, extended by a
 * machine name and an address, into a parser held by the data source that both services take as
 * their first argument. Log entries are read back with direct SQL, so a wrong column shows up even
 * when the writer returns true.
 */
#include "services/OperationLog.h"

#include <gtest/gtest.h>

#include "TestDatabases.h"
#include "ado/BoundCommand.h"
#include "ado/Connection.h"
#include "components/DefaultComponents.h"
#include "interfaces/ProgIds.h"
#include "runtime/ComponentRegistry.h"
#include "runtime/TransactionScope.h"
#include "services/SystemProfileLookup.h"

namespace fa {
namespace {

TEST(GetDescriptorValue, ReadsTheFirstMatchWherever) {
  const struct {
    const char* name;
    const char* descriptor;
    const char* expected;
  } cases[] = {
      {"IP", "A=1;IP=10.0.0.1", "10.0.0.1"},  // last entry without ";"
      {"IP", "ip=10.0.0.2;A=1", "10.0.0.2"},
      {"IP", "IP=;A=1", ""},
      {"IP", "A=1", ""},
      {"IP", "", ""},
      {"MachineName", "MachineName=a=b;IP=1", "a=b"},
      {"IP", "ServerIP=9.9.9.9;IP=1.1.1.1", "9.9.9.9"},  // the first occurrence counts
      {"IP", "C={x;IP=2};IP=3", "2}"},                   // braces mean nothing here
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetDescriptorValue(c.name, c.descriptor), c.expected) << c.descriptor;
  }
}

class OperationLogTest : public test::SchemaTest {
 protected:
  void SetUp() override {
    SchemaTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so this one must
    // stop itself before it uses db_.
    if (IsSkipped() || HasFatalFailure()) return;
    parser_->ParseString(db_->Descriptor() + ";MachineName=pc7;IP=10.1.2.3");
    source_.ParseObject = parser_;
  }
  std::shared_ptr<CParse> parser_ = std::make_shared<CParse>();
  CDataSource source_;
};

TEST_P(OperationLogTest, WritesTheEntryWithMachineAndAddress) {
  EXPECT_TRUE(WriteOperationLog(source_, "C00203", 5, "删除了使用状态:01.02-Idle"));
  EXPECT_EQ(db_->Scalar("SELECT FDescription FROM t_OperationLog"), "删除了使用状态:01.02-Idle");
  EXPECT_EQ(db_->Scalar("SELECT FMachineName FROM t_OperationLog"), "pc7");
  EXPECT_EQ(db_->Scalar("SELECT FIP FROM t_OperationLog"), "10.1.2.3");
  EXPECT_EQ(db_->Scalar("SELECT FKind FROM t_OperationLog"), "5");
}

TEST_P(OperationLogTest, FailingLogNeverRaises) {
  {
    // The factory yields a null object, so the log server cannot be used. The inner block confines
    // it to this check, leaving the next one to fail on the dropped table instead.
    ScopedRegistration missing(progid::kLogServer, [] { return std::shared_ptr<Object>(); });
    EXPECT_FALSE(WriteOperationLog(source_, "C00203", 5, "x"));
  }
  db_->Exec("DROP TABLE t_OperationLog");
  EXPECT_FALSE(WriteOperationLog(source_, "C00203", 5, "x"));
}

// On PostgreSQL each entry is written after a savepoint; one left open
// holds a lock until the commit, and a transaction of many calls (an
// import) would run out of lock table.
TEST_P(OperationLogTest, EntriesInOneTransactionHoldNoLockEach) {
  if (!db_->IsPostgres()) GTEST_SKIP() << "the guard is PostgreSQL's";
  TransactionScope scope;
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(WriteOperationLog(source_, "C00203", 5, "x"));
  // The query counts the locks of the backend that runs it, so the check depends on this
  // connection sharing the scope's session. It must run before Complete, since a commit releases
  // the locks. One lock kept per entry would give at least 100, well over the limit of 20.
  const auto connection = Connection::Create();
  connection->Open(db_->ConnectString());
  const auto locks =
      BoundCommand(connection, "SELECT COUNT(*) FROM pg_locks WHERE pid = pg_backend_pid()")
          .Query();
  EXPECT_LT(locks->GetFields().Item(std::size_t{0}).Value().ToInt64(), 20);
  scope.Complete();
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_OperationLog"), "100");
}

TEST_P(OperationLogTest, SystemProfileValuesAndDefaults) {
  // A stored NULL differs from an absent row: "Nothing" comes back as null despite the default of
  // 7, while "Missing" gives the default, or an empty string if none is passed.
  db_->Exec("INSERT INTO t_SystemProfile (FCategory, FKey, FValue) VALUES ('FA', 'Nothing', NULL)");
  EXPECT_EQ(GetSystemProfile(source_, "ChangeBaseDataNumber", "FA"), Variant("1"));
  EXPECT_EQ(GetSystemProfile(source_, "Missing", "FA"), Variant(""));
  EXPECT_EQ(GetSystemProfile(source_, "Missing", "FA", Variant(std::int32_t{7})),
            Variant(std::int32_t{7}));
  EXPECT_TRUE(GetSystemProfile(source_, "Nothing", "FA", Variant(std::int32_t{7})).IsNull());
  EXPECT_EQ(GetSystemProfile(source_, "x' OR '1'='1", "FA"), Variant("")) << "bound, not joined";
}

FASTATUS_INSTANTIATE_FOR_ENGINES(OperationLogTest);

}  // namespace
}  // namespace fa
