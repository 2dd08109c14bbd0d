// The default outside components against a real accounting database.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "TestDatabases.h"
#include "components/DefaultComponents.h"
#include "components/SiblingSupport.h"
#include "interfaces/ICheckADOError.h"
#include "interfaces/ILogServer.h"
#include "interfaces/ISecurityInfo.h"
#include "interfaces/ISystemProfile.h"
#include "interfaces/ITakeNumber.h"
#include "interfaces/ProgIds.h"
#include "runtime/ComponentRegistry.h"
#include "runtime/ObjectContext.h"

namespace fa {
namespace {

using test::Engine;

// Registers the default components before each lookup, so a test can run alone or in any order.
// Register() therefore has to bear repeated calls, also from several threads at once, as in
// NumbersAreNeverHandedOutTwice.
template <typename T>
std::shared_ptr<T> Make(const char* prog_id) {
  DefaultComponents::Register();
  return ComponentRegistry::Instance().CreateAs<T>(prog_id);
}

// Adds nothing to the base, which supplies db_; it gives the parameterized tests below a suite of
// their own.
class SiblingsTest : public test::SchemaTest {
 protected:
};

TEST_P(SiblingsTest, SecurityGrantsOnlyWhatTheTableHolds) {
  auto security = Make<ISecurityInfo>(progid::kSecurityInfo);
  for (const std::int32_t right : {0x200000, 0x20000, 0x400000, 0x10000}) {
    EXPECT_TRUE(security->AccessCheck(db_->Descriptor(), 30, 1, right, true, "src")) << right;
  }
  // 2097152 is 0x200000, so of the four rights granted above only the first is left, and the
  // 0x10000 asked for next is missing.
  db_->Exec("UPDATE t_AccessRight SET FRights = 2097152 WHERE FUserID = 1");
  try {
    // With true as the fifth argument a missing right is raised as an error, and the last argument
    // becomes that error's source.
    security->AccessCheck(db_->Descriptor("EN"), 30, 1, 0x10000, true, "OrvFa.StatusUpdate.Delete");
    FAIL() << "a missing right must raise";
  } catch (const ComError& error) {
    EXPECT_EQ(error.Number(), kErrAccessDenied);
    EXPECT_EQ(error.Source(), "OrvFa.StatusUpdate.Delete");
    EXPECT_NE(error.Description().find("0x10000"), std::string::npos) << error.Description();
  }
  // With false the same lack of a right is a plain return value. User 7 is refused like a user
  // whose right is missing, not reported as a different kind of error.
  EXPECT_FALSE(security->AccessCheck(db_->Descriptor("CHS", "7"), 30, 1, 0x200000, false, "s"))
      << "an unknown user holds nothing";
  EXPECT_THROW(security->AccessCheck(db_->Descriptor("CHS", "7"), 30, 1, 0x200000, true, "s"),
               ComError);
  // A user id that is not a number must end in a ComError too, never in a granted right.
  EXPECT_THROW(security->AccessCheck(db_->Descriptor("CHS", "x"), 30, 1, 0x200000, true, "s"),
               ComError);
}

TEST_P(SiblingsTest, LogStoresTheDescriptorWithoutPasswords) {
  // Adds a password beside the connection string, at the outer level of the descriptor, and an
  // address that has to survive the cleaning.
  const std::string descriptor = db_->Descriptor() + ";Password=top;IP=10.0.0.9";
  auto log = Make<ILogServer>(progid::kLogServer);
  EXPECT_TRUE(
      log->WriteLog(descriptor, "C00203", 5, "新建使用状态:01-在用", "pc1", "10.0.0.9").ToBool());
  EXPECT_EQ(db_->Scalar("SELECT FDescription FROM t_OperationLog"), "新建使用状态:01-在用");
  // WriteLog has no argument for the user, so this number comes from the descriptor.
  EXPECT_EQ(db_->Scalar("SELECT FUserID FROM t_OperationLog"), "1");
  const std::string stored = db_->Scalar("SELECT FDescriptor FROM t_OperationLog");
  EXPECT_EQ(stored.find("top"), std::string::npos) << stored;
  EXPECT_NE(stored.find("IP=10.0.0.9"), std::string::npos) << stored;
  // On PostgreSQL the connection string carries a password as well, so the cleaning is also
  // checked one level down, inside that nested string.
  if (db_->IsPostgres()) {
    const char* password = std::getenv("FASTATUS_PG_PASSWORD");
    EXPECT_EQ(stored.find(password), std::string::npos) << "the connection string's PWD";
  }
}

TEST_P(SiblingsTest, LogWritesInsideTheCallersTransaction) {
  auto log = Make<ILogServer>(progid::kLogServer);
  // The log component is created through the context, so its insert belongs to the transaction
  // that SetAbort() then dooms. A log written on a separate connection would survive the rollback
  // and leave a count of 1.
  RunCall(TransactionAttribute::kRequired, [&](ObjectContext& context) {
    context.CreateInstance<ILogServer>(progid::kLogServer)
        ->WriteLog(db_->Descriptor(), "C00203", 5, "x", "", "");
    context.SetAbort();
  });
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_OperationLog"), "0");
}

TEST_P(SiblingsTest, ProfileReadsSettings) {
  auto profile = Make<ISystemProfile>(progid::kSystemProfile);
  EXPECT_EQ(profile->GetProfile(db_->Descriptor(), "Base", "AutoNumbers").ToInt32(), 1);
  // A setting that does not exist comes back as a Null value, not as an error.
  EXPECT_TRUE(profile->GetProfile(db_->Descriptor(), "Base", "Nothing").IsNull());
}

TEST_P(SiblingsTest, NumbersFollowSeedAndIncrement) {
  auto numbers = Make<ITakeNumber>(progid::kTakeNumber);
  std::string table = "T_FAStatus";
  // The first request for a table returns the seed itself, 10; the next adds the increment and
  // returns 15.
  EXPECT_EQ(numbers->GetNextNumber(db_->Descriptor(), table, 10, 5).ToInt32(), 10);
  EXPECT_EQ(numbers->GetNextNumber(db_->Descriptor(), table, 10, 5).ToInt32(), 15);
  std::string other = "T_Other";
  // Counters are kept per table name, so this one starts at its own seed and is not moved by the
  // calls above.
  EXPECT_EQ(numbers->GetNextNumber(db_->Descriptor(), other, 1, 1).ToInt32(), 1);
  // The call must leave the caller's string as it was.
  EXPECT_EQ(table, "T_FAStatus");
}

TEST_P(SiblingsTest, NumbersAreNeverHandedOutTwice) {
  // Callers outside any transaction, all starting on a table that has no
  // counter yet: the first requests race to create it.
  constexpr int kCallers = 4;
  constexpr int kCallsEach = 25;
  const std::string descriptor = db_->Descriptor();
  std::mutex taken_lock;
  std::vector<std::int32_t> taken;
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&] {
      // Each thread has its own component, so uniqueness cannot rest on state held inside one
      // object.
      auto numbers = Make<ITakeNumber>(progid::kTakeNumber);
      for (int call = 0; call < kCallsEach; ++call) {
        std::string table = "T_Race";
        // An exception that leaves a thread's function ends the whole process, so a ComError is
        // turned into a test failure here.
        try {
          const std::int32_t key = numbers->GetNextNumber(descriptor, table, 1, 1).ToInt32();
          // Taken only once the number has arrived: the lock guards the vector, and holding it
          // during the request would put the callers in a queue and remove the race under test.
          const std::lock_guard<std::mutex> hold(taken_lock);
          taken.push_back(key);
        } catch (const ComError& error) {
          ADD_FAILURE() << error.Number() << " " << error.Description();
        }
      }
    });
  }
  // After the joins no thread touches the vector, so it is read without the lock.
  for (auto& caller : callers) caller.join();
  std::sort(taken.begin(), taken.end());
  std::vector<std::int32_t> expected(kCallers * kCallsEach);
  std::iota(expected.begin(), expected.end(), 1);
  // The sorted numbers must be exactly 1 to 100 (4 callers times 25 calls), which rules out gaps
  // as well as duplicates.
  EXPECT_EQ(taken, expected);
}

// A TEST_P runs only for the parameters it is instantiated with; this supplies the engines for the
// tests above.
FASTATUS_INSTANTIATE_FOR_ENGINES(SiblingsTest);

// The first two characters of an SQLSTATE are its class: 00 is success, 01 a warning and 02 no
// data, and none of these counts as an error. A record with no state at all does count.
TEST(CheckADOError, DecidesBySqlStateClass) {
  auto checker = Make<ICheckADOError>(progid::kCheckADOError);
  const struct {
    const char* state;
    bool counts;
  } cases[] = {{"01004", false}, {"02000", false}, {"00000", false},
               {"23505", true},  {"42P01", true},  {"", true}};
  for (const auto& c : cases) {
    DiagnosticRecord record;
    record.sql_state = c.state;
    EXPECT_EQ(checker->IsError(record).ToBool(), c.counts) << c.state;
  }
}

// Only what says which database and which user is kept, at both levels:
// a secret under a name nobody listed stays out as well as a password.
TEST(SiblingSupport, WithoutSecretsKeepsOnlyWhatIdentifies) {
  // The values to be removed all contain the word "secret", so one search covers both the braced
  // inner string and the outer level.
  const std::string cleaned = SiblingSupport::WithoutSecrets(
      "ConnectString={Provider=PostgreSQL;host=db1;port=5433;dbname=fa;user=u;password=secret1;"
      "sslpassword=secret2;sslkey=/keys/secret3;passfile=/home/secret4};Password=secret5;"
      "ApiKey=secret6;LANGUAGE=EN;UserID=7;IP=10.0.0.9;MachineName=pc1;DBMS Name=PostgreSQL");
  EXPECT_EQ(cleaned.find("secret"), std::string::npos) << cleaned;
  for (const char* kept : {"Provider=PostgreSQL", "host=db1", "port=5433", "dbname=fa", "user=u",
                           "UserID=7", "IP=10.0.0.9", "MachineName=pc1", "DBMS Name=PostgreSQL"}) {
    EXPECT_NE(cleaned.find(kept), std::string::npos) << kept << " in " << cleaned;
  }
  // The language is harmless but identifies neither database nor user, so it is dropped too.
  EXPECT_EQ(cleaned.find("LANGUAGE"), std::string::npos) << cleaned;
  // The same rule has to hold for the ODBC spellings, UID and PWD.
  const std::string odbc =
      SiblingSupport::WithoutSecrets("ConnectString={Driver=x;UID=u;PWD=secret1;Server=s}");
  EXPECT_EQ(odbc.find("secret"), std::string::npos) << odbc;
  EXPECT_NE(odbc.find("UID=u"), std::string::npos) << odbc;
}

}  // namespace
}  // namespace fa
