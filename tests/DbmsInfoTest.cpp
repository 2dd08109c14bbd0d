// The data source's product information and its error report.
#include <gtest/gtest.h>

#include <atomic>

#include <unistd.h>

#include "TestDatabases.h"
#include "components/DefaultComponents.h"
#include "data/CDataSource.h"
#include "interfaces/ICheckADOError.h"
#include "interfaces/ProgIds.h"
#include "runtime/ComponentRegistry.h"

namespace fa {
namespace {

using test::Engine;

// Checks what CDataSource says about the database product, and how HasADOError turns a
// connection's error list into one raised error. Product answers are loaded once per product name
// and version and then served from a cache, so tests that need a fresh load take a new version
// from this function. The error tests need no such load: they put records straight into the
// connection's list and register a checker of their own that decides which records count. That
// checker keeps its state in static members, which the fixture and the tests set before each call.
std::string NextVersion() {
  static std::atomic<int> counter{0};
  return "v" + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

std::unique_ptr<CDataSource> SourceFor(const std::string& connect_string, const std::string& name,
                                       const std::string& version) {
  auto parser = std::make_shared<CParse>();
  // The connection string has semicolons of its own, and the braces keep them from ending the
  // descriptor entry early.
  parser->ParseString("ConnectString={" + connect_string + "};DBMS Name=" + name +
                      ";DBMS Version=" + version);
  auto source = std::make_unique<CDataSource>();
  source->ParseObject = parser;
  return source;
}

class DbmsInfoTest : public test::SchemaTest {
 protected:
  void SetUp() override {
    SchemaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    db_->Exec("INSERT INTO t_SupportedProc (FProcName) VALUES ('sp_Renumber')");
    // The procedure row goes in before any question is asked, since the first question fills the
    // cache for this version.
    source_ = SourceFor(db_->ConnectString(), "SomeProduct", NextVersion());
  }
  std::unique_ptr<CDataSource> source_;
};

TEST_P(DbmsInfoTest, ReportsWhatTheProviderReports) {
  EXPECT_EQ(source_->DBMSName(), "SomeProduct") << "the descriptor's name, not the provider's";
  EXPECT_FALSE(source_->DBMSVersion().empty());
  // The SQLite ODBC driver says it has no LIKE escape clause; SQLite itself
  // and PostgreSQL have one.
  EXPECT_EQ(source_->LikeEscapeClause(), GetParam() != Engine::kSqliteOdbc);
  // The SQLite ODBC driver reports no scalar function masks at all.
  EXPECT_EQ(source_->StringFunctions() != 0, GetParam() != Engine::kSqliteOdbc);
  EXPECT_FALSE(source_->IsOracle());
  EXPECT_TRUE(source_->ProcSupported("sp_Renumber"));
  EXPECT_FALSE(source_->ProcSupported("sp_Other"));
}

// The first question loads the list without sp_Late, so the row added afterwards stays unseen
// under this version. A source with a new version loads again and finds it.
TEST_P(DbmsInfoTest, LoadsOncePerProductAndVersion) {
  ASSERT_FALSE(source_->ProcSupported("sp_Late"));
  db_->Exec("INSERT INTO t_SupportedProc (FProcName) VALUES ('sp_Late')");
  EXPECT_FALSE(source_->ProcSupported("sp_Late")) << "served from the cache";
  EXPECT_TRUE(
      SourceFor(db_->ConnectString(), "SomeProduct", NextVersion())->ProcSupported("sp_Late"))
      << "another version has its own cache";
}

// One missing table fails the load for the whole group: the plain properties then answer false or
// 0, while ProcSupported raises, so a failed load can't be taken for "not supported". The failure
// isn't cached, and the same source answers properly once the table is back.
TEST_P(DbmsInfoTest, FailedLoadGivesDefaultsRaisesForProceduresAndIsTriedAgain) {
  db_->Exec("ALTER TABLE t_SupportedProc RENAME TO t_SupportedProcAway");
  EXPECT_FALSE(source_->LikeEscapeClause());
  EXPECT_EQ(source_->NumericFunctions(), 0) << "nothing is served before a load completes";
  EXPECT_THROW((void)source_->ProcSupported("sp_Renumber"), ComError);
  db_->Exec("ALTER TABLE t_SupportedProcAway RENAME TO t_SupportedProc");
  EXPECT_TRUE(source_->ProcSupported("sp_Renumber"));
}

FASTATUS_INSTANTIATE_FOR_ENGINES(DbmsInfoTest);

TEST(DbmsInfo, UnreachableDatabaseGivesEmptyAnswers) {
  const auto source =
      SourceFor("Provider=SQLite;Data Source=/nonexistent/dir/x.db", "SQLite", NextVersion());
  EXPECT_FALSE(source->MultipleResults());
  EXPECT_EQ(source->NumericFunctions(), 0);
  // The descriptor does carry a version, so the empty text shows that this property comes from the
  // provider and not from the descriptor.
  EXPECT_EQ(source->DBMSVersion(), "");
  EXPECT_THROW((void)source->ProcSupported("x"), ComError);
}

TEST(DbmsInfo, IsOracleOnlyForTheExactName) {
  const struct {
    const char* name;
    bool expected;
  } cases[] = {{"Oracle", true}, {"ORACLE", false}, {"Oracle8", false}, {"SQLite", false}};
  for (const auto& c : cases) {
    // The connection string "x" names no database, so the answer has to come from the descriptor's
    // name alone, compared with its case.
    EXPECT_EQ(SourceFor("x", c.name, "1")->IsOracle(), c.expected) << c.name;
  }
  auto parser = std::make_shared<CParse>();
  parser->ParseString("ConnectString=x;DBMS Name=SQLite");
  CDataSource without_version;
  without_version.ParseObject = parser;
  // A missing descriptor entry raises, unlike a failed load, which gives defaults.
  EXPECT_THROW((void)without_version.IEF(), ComError) << "the group needs the version";
}

// An error checker that accepts only the errors of one SQLSTATE class.
class ClassChecker : public ICheckADOError {
 public:
  // The registered factory creates the checkers, so a test has no instance to ask; static members
  // let it count them and set what they accept.
  static inline int created = 0;
  static inline std::string accepted_class;
  ClassChecker() { ++created; }
  Variant IsError(const DiagnosticRecord& error) override {
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test: with "23", "23505" is accepted and "01004" is not.
    return Variant(error.sql_state.rfind(accepted_class, 0) == 0);
  }
};

class HasADOErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClassChecker::created = 0;
    connection_ = db_.Open();
    // Three records of different SQLSTATE classes are placed directly, so no statement has to fail
    // to produce them.
    connection_->Errors().Replace({
        {1, "src1", "first", 11, "01004"},
        {2, "src2", "second", 22, "23505"},
        {3, "src3", "third", 33, "42000"},
    });
    source_ = SourceFor(db_.ConnectString(), "SQLite", "3");
  }
  // Members are destroyed in reverse order, so the source and the connection go before the
  // database they use.
  test::TestDatabase db_{Engine::kSqliteNative};
  std::shared_ptr<Connection> connection_;
  std::unique_ptr<CDataSource> source_;
  ScopedRegistration checker_{progid::kCheckADOError,
                              [] { return std::make_shared<ClassChecker>(); }};
};

// With an empty list the answer is false even though raising was asked for, and the count of 0
// proves that no checker was created.
TEST_F(HasADOErrorTest, NoErrorsNeedNoChecker) {
  connection_->Errors().Clear();
  EXPECT_FALSE(source_->HasADOError(*connection_, true));
  EXPECT_EQ(ClassChecker::created, 0);
}

// The checker accepts only class 23, so the second record gives the raised error its number 2. The
// description still lists all three records in order, including those the checker turned down.
TEST_F(HasADOErrorTest, ReportsEveryErrorAndRaisesTheOneThatCounts) {
  ClassChecker::accepted_class = "23";
  try {
    source_->HasADOError(*connection_, true);
    FAIL();
  } catch (const ComError& error) {
    EXPECT_EQ(error.Number(), 2);
    EXPECT_EQ(error.Source(), "");
    EXPECT_EQ(
        error.Description(),
        "Number:1\r\nSource:src1\r\nDescription:first\r\nNativeError:11\r\nSQLState:01004\r\n"
        "Number:2\r\nSource:src2\r\nDescription:second\r\nNativeError:22\r\nSQLState:23505\r\n"
        "Number:3\r\nSource:src3\r\nDescription:third\r\nNativeError:33\r\nSQLState:42000\r\n");
  }
  // The same errors with the flag off are reported through the return value instead of being
  // raised.
  EXPECT_TRUE(source_->HasADOError(*connection_, false));
}

TEST_F(HasADOErrorTest, CheckerThatRejectsEverythingRaisesNothing) {
  // No record is in class ZZ, so the three errors on the connection count as none.
  ClassChecker::accepted_class = "ZZ";
  EXPECT_FALSE(source_->HasADOError(*connection_, true));
}

TEST_F(HasADOErrorTest, MissingCheckerCountsAsAnError) {
  // Registered under the same id as the fixture's checker, this factory takes its place until the
  // end of the test and yields a null object.
  const ScopedRegistration broken(progid::kCheckADOError, [] { return std::shared_ptr<Object>(); });
  try {
    source_->HasADOError(*connection_, true);
    FAIL();
  } catch (const ComError& error) {
    EXPECT_EQ(error.Number(), kErrCannotCreateObject);
    // The failure to create the checker opens the description, under number 429.
    EXPECT_EQ(error.Description().rfind("Number:429\r\nDescription:", 0), 0u)
        << error.Description();
    // The connection's own errors must still be reported after it; 42000 belongs to the last of
    // the three.
    EXPECT_NE(error.Description().find("SQLState:42000\r\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace fa
