// What the native SQLite provider adds to the engine's defaults.
#include "providers/SqliteProvider.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "providers/SqlBatch.h"
#include "providers/SqliteCursor.h"

#include "TestDatabases.h"

namespace fa {
namespace {

// Returns the first column of the first row as text. No row gives an empty string, which looks the
// same as an empty value.
std::string FirstValue(Session& session, const std::string& sql,
                       const std::vector<BoundParameter>& params = {}) {
  auto cursor = session.Query(sql, params);
  std::vector<Variant> row;
  return cursor->Fetch(row) ? row.at(0).ToText() : std::string();
}

class SqliteProviderTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each gets its own database and can
  // create a table t. Declared before the provider, it is destroyed after it.
  test::TestDatabase db_{test::Engine::kSqliteNative};
  SqliteProvider provider_;
};

TEST_F(SqliteProviderTest, OpensInWalWithFullSync) {
  auto session = provider_.Open(db_.ConnectString());
  EXPECT_EQ(FirstValue(*session, "PRAGMA journal_mode"), "wal");
  // SQLite reports this setting as a number, where 2 means FULL.
  EXPECT_EQ(FirstValue(*session, "PRAGMA synchronous"), "2");
}

TEST_F(SqliteProviderTest, LikeIsCaseSensitiveLikeTheUniqueIndex) {
  auto session = provider_.Open(db_.ConnectString());
  session->Execute("CREATE TABLE t (c TEXT); INSERT INTO t VALUES ('AB.1'), ('ab.2')", {});
  // SQLite's LIKE ignores the case of ASCII letters by default, which would count both rows here.
  EXPECT_EQ(FirstValue(*session, "SELECT COUNT(*) FROM t WHERE c LIKE 'AB.%'"), "1");
}

TEST_F(SqliteProviderTest, BatchRunsEveryStatementAndCountsTheLast) {
  auto session = provider_.Open(db_.ConnectString());
  // The parameters form one list for the whole batch, handed out in order: the insert takes the
  // first three, the update the fourth. The rows 1, 2, 3 become 1, 3, 4, since only 2 and 3 are
  // above 1.
  const std::int64_t affected = session->Execute(
      "CREATE TABLE t (n INTEGER);\r\n INSERT INTO t VALUES (?), (?), (?);\r\n"
      " UPDATE t SET n = n + 1 WHERE n > ?;",
      {{Variant(std::int32_t{1})},
       {Variant(std::int32_t{2})},
       {Variant(std::int32_t{3})},
       {Variant(std::int32_t{1})}});
  // The update changed 2 rows; the 3 inserted before it are not added.
  EXPECT_EQ(affected, 2);
  EXPECT_EQ(FirstValue(*session, "SELECT SUM(n) FROM t"), "8");
}

TEST_F(SqliteProviderTest, SameStatementTwiceAtOnceUsesTwoStatements) {
  auto session = provider_.Open(db_.ConnectString());
  session->Execute("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1), (2)", {});
  const std::string sql = "SELECT n FROM t ORDER BY n";
  auto first = session->Query(sql, {});
  // The first cursor is still open on the same text. If both shared one prepared statement,
  // stepping or resetting it for one would move the other.
  auto second = session->Query(sql, {});
  std::vector<Variant> a;
  std::vector<Variant> b;
  ASSERT_TRUE(first->Fetch(a));
  ASSERT_TRUE(second->Fetch(b));
  ASSERT_TRUE(first->Fetch(a));
  // The first cursor has moved on to 2 while the second still stands at 1.
  EXPECT_EQ(a[0], Variant(std::int32_t{2}));
  EXPECT_EQ(b[0], Variant(std::int32_t{1}));
}

TEST_F(SqliteProviderTest, SecondWriterWaitsForTheFirst) {
  auto setup = provider_.Open(db_.ConnectString());
  // The table is created before either writer begins, so both threads find it.
  setup->Execute("CREATE TABLE t (n INTEGER)", {});
  auto first = provider_.Open(db_.ConnectString());
  // Takes the write lock at once, before the second thread starts, so that thread has something to
  // wait for.
  first->Begin(true);
  first->Execute("INSERT INTO t VALUES (1)", {});
  std::thread second([&] {
    auto session = provider_.Open(db_.ConnectString());
    session->Begin(true);  // waits in the busy handler until the first commits
    session->Execute("INSERT INTO t VALUES (2)", {});
    session->Commit();
  });
  // Gives the second writer time to reach its Begin. The result does not depend on it: a thread
  // that starts late finds the lock already free, and the count is still 2.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  first->Commit();
  second.join();
  EXPECT_EQ(FirstValue(*setup, "SELECT COUNT(*) FROM t"), "2");
}

TEST_F(SqliteProviderTest, ReportsConstraintAndSyntaxErrorsWithSqlState) {
  auto session = provider_.Open(db_.ConnectString());
  session->Execute("CREATE TABLE t (n INTEGER UNIQUE); INSERT INTO t VALUES (1)", {});
  const struct {
    const char* sql;
    const char* state;
  } cases[] = {{"INSERT INTO t VALUES (1)", "23505"}, {"SELEC 1", "42000"}};
  for (const auto& c : cases) {
    try {
      session->Execute(c.sql, {});
      // Unlike FAIL(), this records the failure and goes on to the next case.
      ADD_FAILURE() << c.sql;
    } catch (const DatabaseError& error) {
      // 23505 is a unique violation; 42000 is the general state for a syntax error or access
      // violation.
      EXPECT_EQ(error.SqlState(), c.state) << c.sql;
      EXPECT_EQ(error.Records().size(), 1u);
    }
  }
}

TEST_F(SqliteProviderTest, NamesMissingDataSource) {
  // The string names a provider but no database file; Open must refuse it instead of opening
  // something by default.
  EXPECT_THROW((void)provider_.Open("Provider=SQLite"), DatabaseError);
}

// The type name is found behind another word (unsigned tinyint) and before a length or precision,
// which is ignored. A decimal is read as a double, and a blob as an array of bytes.
TEST(SqliteDeclaredType, ReadsTheTypeNameWithoutRegardToCase) {
  const struct {
    const char* declared;
    VarType type;
  } cases[] = {
      {"BIGINT", VT_I8},
      {"bigint", VT_I8},
      {"SmallInt", VT_I2},
      {"unsigned tinyint", VT_UI1},
      {"integer", VT_I4},
      {"nvarchar(50)", VT_BSTR},
      {"blob", static_cast<VarType>(VT_ARRAY | VT_UI1)},
      {"Double Precision", VT_R8},
      {"decimal(19,4)", VT_R8},
      {"datetime", VT_DATE},
      {"boolean", VT_BOOL},
      {"", VT_EMPTY},
  };
  for (const auto& c : cases) EXPECT_EQ(SqliteDeclaredType(c.declared), c.type) << c.declared;
  // SQLite gives a null declared type for a result column that is an expression, so null must be
  // accepted and treated like an empty name.
  EXPECT_EQ(SqliteDeclaredType(nullptr), VT_EMPTY);
}

// The separator is dropped, the blanks and comments around it stay with their statement, and a
// final semicolon adds no empty one. A dollar quote ends only at its own tag, so $$ inside $f$ is
// plain text. In a trigger the semicolons of the body do not split, and the END of a CASE does not
// close it; outside a trigger, begin and end are ordinary statements.
TEST(SqlBatch, SplitsOutsideQuotesCommentsAndDollarQuotes) {
  const struct {
    const char* batch;
    std::vector<std::string> statements;
  } cases[] = {
      {"a; b;", {"a", " b"}},
      {"a ';' ; -- ;\n b /* ; */", {"a ';' ", " -- ;\n b /* ; */"}},
      {"DO $$ BEGIN x; y; END $$; z", {"DO $$ BEGIN x; y; END $$", " z"}},
      {"DO $f$ a; $$; $f$; b", {"DO $f$ a; $$; $f$", " b"}},
      {"select $1; select a$b; c", {"select $1", " select a$b", " c"}},
      {"select $x;", {"select $x"}},
      {"CREATE TRIGGER t AFTER UPDATE ON a BEGIN INSERT INTO b SELECT CASE WHEN 1 THEN 2 END; "
       "DELETE FROM c; END; x",
       {"CREATE TRIGGER t AFTER UPDATE ON a BEGIN INSERT INTO b SELECT CASE WHEN 1 THEN 2 END; "
        "DELETE FROM c; END",
        " x"}},
      {"create temp trigger t after delete on a begin select 1; end;begin;end",
       {"create temp trigger t after delete on a begin select 1; end", "begin", "end"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> seen;
    for (const BatchStatement& statement : SplitBatch(c.batch)) seen.emplace_back(statement.text);
    EXPECT_EQ(seen, c.statements) << c.batch;
  }
}

// Leading blanks and comments are skipped, then the whole word is compared, so "inserted" is not
// taken for an insert. WITH can introduce a query or a change, so its kind stays unknown, as it
// does for a parenthesis or empty text.
TEST(SqlBatch, RowCountOfReadsTheFirstWordWithoutRegardToCase) {
  const struct {
    const char* statement;
    RowCount kind;
  } cases[] = {
      {"INSERT INTO t VALUES (1)", RowCount::kChanged},
      {"update t SET a = 1", RowCount::kChanged},
      {"  -- why\n Delete FROM t", RowCount::kChanged},
      {"(select 1)", RowCount::kUnknown},
      {"With x AS (SELECT 1) SELECT * FROM x", RowCount::kUnknown},
      {"create table t (a)", RowCount::kNone},
      {"pragma user_version", RowCount::kNone},
      {"inserted", RowCount::kNone},
      {"", RowCount::kUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(RowCountOf(c.statement), c.kind) << c.statement;
}

}  // namespace
}  // namespace fa
