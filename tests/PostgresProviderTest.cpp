// The native PostgreSQL provider against a real server, the one given in
// FASTATUS_PG_HOST, FASTATUS_PG_PORT, FASTATUS_PG_USER and
// FASTATUS_PG_PASSWORD (scripts/with-postgres.sh starts one). Each test
// works in a database of its own.
// GCC 12 warns that a std::variant inside a braced table of cases may be
// used uninitialized; every element is initialized (a known false positive).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "providers/PostgresProvider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "providers/PostgresRoundTrips.h"
#include "providers/PostgresSqlText.h"
#include "providers/ValueText.h"

#include "ProviderTestSupport.h"
#include "TestDatabases.h"

namespace fa {
namespace {

// Type codes a test can declare next to a parameter's value. They let a text go out as a uuid or
// an integer, and give a null a type, which its value alone cannot show.
constexpr std::int32_t kAdBigInt = 20;
constexpr std::int32_t kAdInteger = 3;
constexpr std::int32_t kAdGuid = 72;

using test::Describe;
using test::Environment;
using test::ExpectColumnsAndNoRow;
using test::FailureOf;
using test::FirstRow;
using test::UniqueName;
using test::WrittenAndReadBack;

// The connection string for `database` on the test server, as the test
// user unless another is given.
std::string ConnectString(const std::string& database, std::optional<std::string> user = {},
                          std::optional<std::string> password = {}) {
  return "Provider=PostgreSQL;host=" + Environment("FASTATUS_PG_HOST").value_or("127.0.0.1") +
         ";port=" + Environment("FASTATUS_PG_PORT").value_or("5432") + ";dbname=" + database +
         ";user=" + user.value_or(Environment("FASTATUS_PG_USER").value_or("")) + ";password={" +
         password.value_or(Environment("FASTATUS_PG_PASSWORD").value_or("")) + "}";
}

// Gives a test a fresh database with one empty table, item, and a session on it. Rows, settings
// and prepared statements therefore do not carry over between tests, but roles belong to the whole
// server, and a test that creates one has to drop it itself.
class PostgresProviderTest : public ::testing::Test {
 protected:
  // The availability check comes first because everything after it needs the server. The scratch
  // database has to exist before its name can go into the connection string that Open() builds.
  void SetUp() override {
    FASTATUS_SKIP_IF_UNAVAILABLE(test::Engine::kPostgresNative);
    admin_ = provider_.Open(ConnectString("postgres"));
    scratch_ = std::make_unique<testkit::ScratchPostgresDatabase>("fa_pg_");
    database_ = scratch_->Name();
    session_ = Open();
    // Tests lean on this shape: there are 14 columns, which the re-preparation test counts;
    // big_value refuses nulls, which gives the not-null failure; and its default of 0 lets a row
    // be inserted with nothing but an id.
    session_->Execute(
        "CREATE TABLE item (id INTEGER PRIMARY KEY, small_value SMALLINT, "
        "big_value BIGINT NOT NULL DEFAULT 0, real_value DOUBLE PRECISION, single_value REAL, "
        "text_value VARCHAR(20000), when_value TIMESTAMP, zoned_value TIMESTAMPTZ, "
        "day_value DATE, time_value TIME, bytes_value BYTEA, amount NUMERIC(19,4), "
        "flag BOOLEAN, guid UUID)",
        {});
  }

  // The session closes before the scratch database goes, as PostgreSQL refuses a plain drop of a
  // database that still has connections. After a skipped SetUp both pointers are null, and
  // resetting them does nothing.
  void TearDown() override {
    session_.reset();
    scratch_.reset();
  }

  // A further connection to the same scratch database, with a transaction and prepared statements
  // of its own. Tests use it to see what is committed or locked from outside session_.
  std::unique_ptr<Session> Open() { return provider_.Open(ConnectString(database_)); }

  // COUNT(*) is a bigint on the server, hence the 64-bit read. On session_ the count includes its
  // own uncommitted rows; on another session it shows committed ones.
  std::int64_t ItemCount(Session& session) {
    return FirstRow(session, "SELECT COUNT(*) FROM item").at(0).ToInt64();
  }

  PostgresProvider provider_;
  std::unique_ptr<Session> admin_;  // for roles
  std::unique_ptr<testkit::ScratchPostgresDatabase> scratch_;
  std::string database_;
  std::unique_ptr<Session> session_;
};

// Values of the types only PostgreSQL has, and parameters that the server
// takes in the type they are declared as; ProviderContractTest covers the
// types every engine has.
TEST_F(PostgresProviderTest, RoundTripsTheServersOwnTypes) {
  // The value sent may carry a declared type as its second member, while the value expected back
  // is what the column's type reads as: a uuid sent as text comes back as text.
  struct Case {
    const char* label;
    const char* column;
    BoundParameter sent;
    Variant expected;
  };
  // Dates are day numbers with the time as a fraction: 45351 is 29 February 2024, 45000.5 is noon
  // on 15 March 2023, and 0.75 is 18:00 with no day. The order matters, since the position in the
  // table becomes the row's id.
  const std::vector<Case> cases = {
      {"date with time zone", "zoned_value", {Date{45000.5}}, Date{45000.5}},
      {"date only", "day_value", {Date{45351}}, Date{45351}},
      {"time of day", "time_value", {Date{0.75}}, Date{0.75}},
      {"text declared as a uuid",
       "guid",
       {"a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", kAdGuid},
       "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
      {"Chinese text", "text_value", {"固定資產使用狀況"}, "固定資產使用狀況"},
  };
  std::int32_t id = 0;
  // Each case writes a row of its own, with ids from 1 upward, so the Chinese text, being fifth,
  // lands in row 5. The two lookups after the loop depend on that; a case added before it would
  // shift the id they expect.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ++id;
    const Variant read = WrittenAndReadBack(*session_, id, c.column, c.sent);
    EXPECT_TRUE(read == c.expected) << Describe(read) << " vs " << Describe(c.expected);
  }
  // A text compared with a varchar column, and one declared as an integer
  // compared with an integer column.
  EXPECT_TRUE(FirstRow(*session_, "SELECT id FROM item WHERE text_value = ?",
                       {{"固定資產使用狀況"}}) == std::vector<Variant>{std::int32_t{5}});
  // PostgreSQL has no operator comparing an integer with a text, so the string 5 must not reach
  // the server typed as text; declared as an integer it finds row 5.
  EXPECT_TRUE(FirstRow(*session_, "SELECT text_value FROM item WHERE id = ?",
                       {{"5", kAdInteger}}) == std::vector<Variant>{"固定資產使用狀況"});
}

TEST_F(PostgresProviderTest, ReadsValuesAsTheServerWritesThem) {
  // A timestamptz is written out in the session's time zone, so the zone is fixed here to make the
  // expected value independent of the server's setting: 12:00 UTC is 20:00 in Taipei, 45351 +
  // 20/24 = 45351.8333.
  session_->Execute("SET TimeZone = 'Asia/Taipei'", {});
  struct Case {
    const char* expression;
    Variant expected;
  };
  // The cases sit at the edges of each type. An oid is unsigned, so 4000000000 needs 64 bits; a
  // timetz keeps its clock time and loses the offset; infinity and a BC date have no day number
  // and stay text, as do jsonb and interval; char(4) keeps its padding.
  const std::vector<Case> cases = {
      {"32767::int2", std::int16_t{32767}},
      {"(-2147483648)::int4", std::numeric_limits<std::int32_t>::min()},
      {"9223372036854775807::int8", std::numeric_limits<std::int64_t>::max()},
      {"4000000000::oid", std::int64_t{4000000000}},
      {"'NaN'::float8", std::numeric_limits<double>::quiet_NaN()},
      {"'-Infinity'::float8", -std::numeric_limits<double>::infinity()},
      {"1e-310::float8", 1e-310},
      {"12345678901234.5678::numeric", 12345678901234.5678},
      {"1.5::float4", 1.5F},
      {"true", true},
      {"'2024-02-29 23:59:59.5'::timestamp", Date{45351 + 86399.5 / 86400}},
      {"'2024-02-29 12:00:00+00'::timestamptz", Date{45351.833333333336}},  // 20:00 in Taipei
      {"'1899-12-29 06:00'::timestamp", Date{-1.25}},
      {"'infinity'::timestamp", "infinity"},
      {"'0044-03-15 BC'::date", "0044-03-15 BC"},
      {"'18:00'::time", Date{0.75}},
      {"'18:00+08'::timetz", Date{0.75}},
      {"'\\x00ff10'::bytea", ByteArray{0x00, 0xFF, 0x10}},
      {"'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
      {"'ab'::char(4)", "ab  "},
      {"'{\"a\": 1}'::jsonb", "{\"a\": 1}"},
      {"interval '1 day 2 hours'", "1 day 02:00:00"},
      {"NULL::int4", Variant::MakeNull()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const std::vector<Variant> row = FirstRow(*session_, std::string("SELECT ") + c.expression);
    ASSERT_EQ(row.size(), 1u);
    // NaN is unequal to itself, so this case cannot go through the comparison below. The type is
    // asserted first, so that another kind of value fails there before it is read as a double.
    if (c.expected.Type() == VT_R8 && std::isnan(c.expected.ToDouble())) {
      ASSERT_EQ(row[0].Type(), VT_R8);
      EXPECT_TRUE(std::isnan(row[0].ToDouble()));
      continue;
    }
    EXPECT_TRUE(row[0] == c.expected) << Describe(row[0]) << " vs " << Describe(c.expected);
  }
  // Escape output gives the same bytes as hex output.
  session_->Execute("SET bytea_output = 'escape'", {});
  // The four bytes take different routes through escape output: 0x00 and 0xFF are written as octal
  // escapes, 0x5C is a backslash and comes doubled, and 0x41 is a plain letter A.
  const ByteArray escaped_bytes{0x00, 0x5C, 0x41, 0xFF};
  EXPECT_TRUE(FirstRow(*session_, "SELECT '\\x005c41ff'::bytea") ==
              std::vector<Variant>{escaped_bytes});
}

TEST_F(PostgresProviderTest, DescribesTheServersOwnTypes) {
  // The server folds an unquoted name to lower case.
  const std::unique_ptr<Cursor> cursor = session_->Query(
      "SELECT zoned_value, day_value, time_value, guid, 'x'::name AS Upper_Case FROM item", {});
  // The table is empty, so these types must come from the result's description and cannot be
  // inferred from values. The name type, internal to PostgreSQL, is reported as text like the
  // uuid.
  const std::vector<ColumnInfo> expected = {
      {"zoned_value", VT_DATE}, {"day_value", VT_DATE},  {"time_value", VT_DATE},
      {"guid", VT_BSTR},        {"upper_case", VT_BSTR},
  };
  ExpectColumnsAndNoRow(*cursor, expected);
}

TEST_F(PostgresProviderTest, TellsMarkersFromQuestionMarksInText) {
  // Of the nine question marks two are markers: the first, which takes 5, and the one cast to text
  // inside the subquery, which takes inner. The others sit in a plain literal, an escape literal,
  // a dollar-quoted literal, quoted names and comments. Counting any of them would leave the
  // parameters short.
  const std::unique_ptr<Cursor> cursor = session_->Query(
      "SELECT ? AS a, 'what?' AS b, E'it\\'s?' AS c, $$why?$$ AS d, \"odd?\" AS e /* so? */ "
      "FROM (SELECT ?::text AS \"odd?\") AS t -- really?",
      {{std::int32_t{5}}, {"inner"}});
  std::vector<Variant> row;
  ASSERT_TRUE(cursor->Fetch(row));
  // The last column, named with a question mark, reads the subquery's marker, so the word inner
  // arriving there shows that the second parameter went to the second marker.
  EXPECT_TRUE(row == (std::vector<Variant>{std::int32_t{5}, "what?", "it's?", "why?", "inner"}));
  EXPECT_EQ(
      session_->Execute("INSERT INTO item (id, text_value) VALUES (?, 'a?b')", {{std::int32_t{1}}}),
      1);
  EXPECT_TRUE(FirstRow(*session_, "SELECT text_value FROM item") == std::vector<Variant>{"a?b"});
}

TEST_F(PostgresProviderTest, QueriesTheRowsOfABatch) {
  struct Case {
    const char* sql;
    std::vector<BoundParameter> params;
    std::vector<std::int32_t> ids;
  };
  // The cases build on one another: the first inserts row 1, the second adds row 2 and asks for
  // ids from 2 up, and the third reads row 1 again. In the second, markers are counted across the
  // whole batch, so the insert takes the first parameter and the select the next.
  const Case cases[] = {
      {"INSERT INTO item (id) VALUES (1); SELECT id FROM item ORDER BY id", {}, {1}},
      {"INSERT INTO item (id) VALUES (?); SELECT id FROM item WHERE id >= ? ORDER BY id",
       {{std::int32_t{2}}, {std::int32_t{2}}},
       {2}},
      // Without markers the first result with columns is the one read.
      {"SELECT id FROM item WHERE id = 1; SELECT 99", {}, {1}},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<Cursor> cursor = session_->Query(c.sql, c.params);
    // The whole result is collected before comparing, so rows of a second result appended to the
    // first, such as the 99, would show as an extra id.
    std::vector<std::int32_t> ids;
    std::vector<Variant> row;
    while (cursor->Fetch(row)) ids.push_back(row.at(0).ToInt32());
    EXPECT_EQ(ids, c.ids) << c.sql;
  }
  // A failure in a later statement comes after the rows before it.
  const std::unique_ptr<Cursor> cursor = session_->Query("SELECT 1; SELECT 1 / 0", {});
  std::vector<Variant> row;
  ASSERT_TRUE(cursor->Fetch(row));
  // The first fetch has delivered the 1; the division by zero (22012) surfaces when reading goes
  // on, so a caller has to expect an error from Fetch as well as from Query.
  const std::optional<DatabaseError> failure = FailureOf([&] { cursor->Fetch(row); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->SqlState(), "22012");
  // Once the error has been raised the cursor is at its end: a further fetch reports no row
  // instead of raising again.
  EXPECT_FALSE(cursor->Fetch(row));
}

TEST_F(PostgresProviderTest, PreparesEachStatementOnce) {
  const std::string sql = "SELECT text_value FROM item WHERE id = ?";
  // The view pg_prepared_statements lists the statements of the connection that asks, so the count
  // has to run on the session under test; another session would show its own.
  auto prepared_count = [&] {
    return FirstRow(*session_, "SELECT COUNT(*) FROM pg_prepared_statements").at(0).ToInt64();
  };
  session_->Execute("INSERT INTO item (id, text_value) VALUES (1, 'one'), (2, 'two')", {});
  const std::int64_t before = prepared_count();
  EXPECT_TRUE(FirstRow(*session_, sql, {{std::int32_t{1}}}) == std::vector<Variant>{"one"});
  EXPECT_TRUE(FirstRow(*session_, sql, {{std::int32_t{2}}}) == std::vector<Variant>{"two"});
  EXPECT_TRUE(FirstRow(*session_, sql, {{std::int32_t{1}}}) == std::vector<Variant>{"one"});
  // Three runs with the values 1, 2 and 1 add a single statement: the value plays no part in
  // whether a prepared one can be used again.
  EXPECT_EQ(prepared_count(), before + 1);
  // The statement kept on the server has the marker already turned into $1, the parameter form
  // PostgreSQL understands.
  EXPECT_TRUE(FirstRow(*session_,
                       "SELECT statement FROM pg_prepared_statements "
                       "WHERE statement LIKE '%text_value%'") ==
              std::vector<Variant>{"SELECT text_value FROM item WHERE id = $1"});
  // Parameter types are fixed when a statement is prepared: other types, other statement.
  EXPECT_TRUE(FirstRow(*session_, sql, {{std::int64_t{2}}}) == std::vector<Variant>{"two"});
  // The text is the same, but a 64-bit parameter cannot use the statement prepared for a 32-bit
  // one, so the key to a kept statement has to include the parameter types as well as the text.
  EXPECT_EQ(prepared_count(), before + 2);
  // The kept statements are bounded.
  for (std::int32_t i = 0; i < 200; ++i) {
    // The loop number is part of the text, SELECT ? + 0 up to SELECT ? + 199, so these are 200
    // different statements. Without a bound they would all stay on the server until the session
    // ends.
    session_->Execute("SELECT ? + " + std::to_string(i), {{i}});
  }
  EXPECT_LE(prepared_count(), 128);
  // A kept statement whose table changed shape is prepared again.
  const std::string all = "SELECT * FROM item WHERE id = ?";
  // The cursor is a temporary and is gone at the end of this line, so no read is open on the table
  // when ALTER TABLE runs.
  EXPECT_EQ(session_->Query(all, {{std::int32_t{1}}})->Columns().size(), 14u);
  session_->Execute("ALTER TABLE item ADD COLUMN extra INT", {});
  // PostgreSQL refuses to run a prepared SELECT * whose result columns have changed since it was
  // prepared. The caller sees none of that here, just the new count: 14 columns and the added one
  // make 15.
  EXPECT_EQ(session_->Query(all, {{std::int32_t{1}}})->Columns().size(), 15u);
}

TEST_F(PostgresProviderTest, AbandonedReadIsStoppedOutsideATransaction) {
  // Each row inserts one and takes a while: the server stopped after the
  // first rows undoes the statement as a whole, while reading it to its end
  // would leave every row behind (after minutes).
  session_->Execute(
      "CREATE FUNCTION slow_row(n int) RETURNS text LANGUAGE plpgsql AS $$ BEGIN "
      "INSERT INTO item (id) VALUES (n); PERFORM pg_sleep(0.002); RETURN repeat('x', 4000); "
      "END $$",
      {});
  std::vector<Variant> row;
  {
    // The cursor lives in this inner block so that its destruction, with nearly all rows unread,
    // comes before the checks below. At 2 ms a row, reading the 100000 rows out would take at
    // least 200 seconds.
    const std::unique_ptr<Cursor> cursor =
        session_->Query("SELECT slow_row(n) FROM generate_series(1, 100000) AS n", {});
    ASSERT_TRUE(cursor->Fetch(row));
    EXPECT_EQ(row.at(0).Text().size(), 4000u);
  }
  EXPECT_TRUE(session_->Healthy());
  EXPECT_FALSE(session_->InTransaction());
  // No row may remain, not even the one whose result was fetched: each insert belongs to the
  // single SELECT, and cancelling that undoes them all.
  EXPECT_EQ(ItemCount(*session_), 0);
  // A parameterised statement must still get its own answer, which shows that nothing of the
  // abandoned result is left on the connection to be mistaken for it.
  EXPECT_TRUE(FirstRow(*session_, "SELECT ?::int4 + 1", {{std::int32_t{1}}}) ==
              std::vector<Variant>{std::int32_t{2}});
}

TEST_F(PostgresProviderTest, AbandonedReadInATransactionKeepsTheTransaction) {
  // Stopping the read would spoil the transaction: the rest is read instead.
  session_->Begin(true);
  // A row written before the abandoned read is what could be lost: a cancelled statement puts a
  // PostgreSQL transaction into the failed state, and the commit would then roll back.
  session_->Execute("INSERT INTO item (id) VALUES (1)", {});
  std::vector<Variant> row;
  {
    const std::unique_ptr<Cursor> cursor = session_->Query(
        "SELECT n FROM generate_series(1, 100000) AS n WHERE n > ?", {{std::int32_t{0}}});
    ASSERT_TRUE(cursor->Fetch(row));
  }
  EXPECT_TRUE(session_->InTransaction());
  // This insert would be refused if the abandoned read had failed the transaction, so it checks
  // the state on the server, where InTransaction() gives the session's view of it.
  session_->Execute("INSERT INTO item (id) VALUES (2)", {});
  session_->Commit();
  // Counted through a new connection, which can see committed rows and nothing else: 2 means that
  // the rows written before and after the abandoned read were both kept.
  EXPECT_EQ(ItemCount(*Open()), 2);
}

TEST_F(PostgresProviderTest, AnotherCommandWhileACursorIsOpenKeepsItsRows) {
  const std::unique_ptr<Cursor> cursor =
      session_->Query("SELECT n FROM generate_series(1, 5000) AS n", {});
  std::vector<Variant> row;
  ASSERT_TRUE(cursor->Fetch(row));
  // The cursor still has 4999 rows to deliver on the same connection. They have to be kept
  // somewhere before the insert can have its answer, and the count of 1 shows that the answer was
  // not mixed up with them.
  EXPECT_EQ(session_->Execute("INSERT INTO item (id) VALUES (?)", {{std::int32_t{1}}}), 1);
  const std::unique_ptr<Cursor> second = session_->Query("SELECT id FROM item", {});
  // Row 1 was fetched above, so the count goes on from there. Comparing each value with its
  // predecessor catches a lost, repeated or reordered row, which a total alone could miss.
  std::int32_t last = 1;
  while (cursor->Fetch(row)) {
    ASSERT_EQ(row.at(0).ToInt32(), last + 1);
    last = row[0].ToInt32();
  }
  EXPECT_EQ(last, 5000);
  // The second cursor was opened while the first was unfinished, and is read after the first has
  // run out; its single row must have waited through that.
  ASSERT_TRUE(second->Fetch(row));
  EXPECT_TRUE(row == std::vector<Variant>{std::int32_t{1}});
}

// The server's own SQLSTATE, its whole message with the detail line, in one
// record; ProviderContractTest checks what every engine reports alike.
TEST_F(PostgresProviderTest, ReportsTheServersErrorInOneRecord) {
  // Row 1 serves two kinds of failure: it is the duplicate for the inserts, and the row the update
  // must find, since an update matching nothing would never test the null against big_value.
  session_->Execute("INSERT INTO item (id) VALUES (1)", {});
  struct Case {
    const char* sql;
    std::vector<BoundParameter> params;
    const char* sql_state;
    const char* in_description;
  };
  // The codes are PostgreSQL's own: 23505 for a duplicate key, 23502 for a null in a NOT NULL
  // column, 42601 for a syntax error, 42P01 for an unknown table. Cases come with and without
  // markers, so an error met while preparing must look like one met while running.
  const Case cases[] = {
      {"INSERT INTO item (id) VALUES (1)", {}, "23505", "Key (id)=(1) already exists"},
      {"INSERT INTO item (id) VALUES (?)", {{std::int32_t{1}}}, "23505", "already exists"},
      {"UPDATE item SET big_value = ? WHERE id = ?",
       {{Variant::MakeNull(), kAdBigInt}, {1}},
       "23502",
       "big_value"},
      {"SELEC id FROM item", {}, "42601", "SELEC"},
      {"SELECT id FROM no_such_table WHERE id = ?", {{1}}, "42P01", "no_such_table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // Each statement fails both ways and changes nothing, so the second run meets the same table
    // as the first. An error has to come from Query itself here, as no row is ever fetched.
    for (const bool as_query : {false, true}) {
      const std::optional<DatabaseError> error = FailureOf([&] {
        if (as_query) {
          session_->Query(c.sql, c.params);
        } else {
          session_->Execute(c.sql, c.params);
        }
      });
      ASSERT_TRUE(error.has_value()) << "no error raised; as query: " << as_query;
      // The count is asserted because front() on an empty list would be undefined; more than one
      // record would mean that the message and its detail had been split.
      ASSERT_EQ(error->Records().size(), 1u);
      const DiagnosticRecord& first = error->Records().front();
      EXPECT_EQ(first.sql_state, c.sql_state);
      // The native error stays 0: PostgreSQL identifies its errors by SQLSTATE and has no separate
      // number to report.
      EXPECT_EQ(first.native_error, 0);
      EXPECT_NE(first.description.find(c.in_description), std::string::npos) << first.description;
    }
  }
}

// The server refuses every statement after a failure until the rollback.
TEST_F(PostgresProviderTest, FailedStatementLeavesTheTransactionInError) {
  session_->Begin(true);
  session_->Execute("INSERT INTO item (id) VALUES (1)", {});
  EXPECT_TRUE(
      FailureOf([&] { session_->Execute("INSERT INTO item (id) VALUES (1)", {}); }).has_value());
  // A failed statement does not close the transaction. It stays open, though useless, until the
  // caller ends it.
  EXPECT_TRUE(session_->InTransaction());
  const std::optional<DatabaseError> ignored =
      FailureOf([&] { session_->Execute("INSERT INTO item (id) VALUES (?)", {{2}}); });
  ASSERT_TRUE(ignored.has_value());
  // The insert of id 2 is valid in itself. It fails with 25P02, PostgreSQL's code for a command in
  // a transaction that has already failed, and not with an error of its own.
  EXPECT_EQ(ignored->SqlState(), "25P02");
  // What the commit and a rollback then do is the contract of every provider
  // whose failures end the transaction (ProviderContractTest).
  session_->Rollback();
}

// In a transaction, SAVEPOINT, LOCK, transaction characteristics and BEGIN
// go out with the next command: they take effect before it, in order.
TEST_F(PostgresProviderTest, HeldStatementsTakeEffectBeforeTheNextCommand) {
  // The locks are watched from a second connection, because a query on session_ would itself send
  // the held statements and so change what is being measured.
  const std::unique_ptr<Session> observer = Open();
  session_->Begin(true);
  EXPECT_TRUE(session_->InTransaction());
  // PostgreSQL accepts an isolation level only before the transaction's first query. SHOW then
  // reads serializable, so BEGIN and this statement reached the server ahead of it, in that order.
  session_->Execute("SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", {});
  EXPECT_EQ(FirstRow(*session_, "SHOW transaction_isolation").at(0).ToText(), "serializable");
  const std::string lock_count =
      "SELECT COUNT(*) FROM pg_locks WHERE relation = 'item'::regclass "
      "AND mode = 'ShareRowExclusiveLock' AND granted";
  // A held statement has no result yet, so the call returns -1 in place of a row count. That value
  // does not say that the statement succeeded; a failure comes later.
  EXPECT_EQ(session_->Execute("LOCK TABLE item IN SHARE ROW EXCLUSIVE MODE", {}), -1);
  EXPECT_EQ(session_->Execute("SAVEPOINT before_insert", {}), -1);
  EXPECT_EQ(FirstRow(*observer, lock_count).at(0).ToInt64(), 0) << "held, not sent on its own";
  // A read streamed after them, rows one by one.
  const std::unique_ptr<Cursor> cursor = session_->Query(
      "SELECT n FROM generate_series(1, 5000) AS n WHERE n > ?", {{std::int32_t{0}}});
  // The lock is visible from outside as soon as the query has been sent, with its cursor still
  // unread, so the held statements did not wait for the rows to be read.
  EXPECT_EQ(FirstRow(*observer, lock_count).at(0).ToInt64(), 1);
  std::vector<Variant> row;
  std::int32_t last = 0;
  while (cursor->Fetch(row)) ASSERT_EQ(row.at(0).ToInt32(), ++last);
  EXPECT_EQ(last, 5000);
  session_->Execute("INSERT INTO item (id) VALUES (?)", {{std::int32_t{1}}});
  // Undoes the insert of row 1 and leaves the transaction usable. This works only if the held
  // SAVEPOINT reached the server before that insert.
  session_->Execute("ROLLBACK TO SAVEPOINT before_insert", {});
  session_->Execute("INSERT INTO item (id) VALUES (?)", {{std::int32_t{2}}});
  session_->Commit();
  EXPECT_FALSE(session_->InTransaction());
  // Row 1 was undone and row 2 committed, so the smallest id is 2 and the count 1. MIN keeps the
  // column's 32-bit type while COUNT is 64-bit, hence the two integer types.
  EXPECT_TRUE(FirstRow(*observer, "SELECT MIN(id), COUNT(*) FROM item") ==
              (std::vector<Variant>{std::int32_t{2}, std::int64_t{1}}));

  session_->Begin(true);
  session_->Rollback();  // nothing went out
  EXPECT_FALSE(session_->InTransaction());
  EXPECT_EQ(ItemCount(*session_), 1);
}

// A held statement's failure is raised by the command it went out with,
// or by the commit, and leaves nothing of the transaction behind.
TEST_F(PostgresProviderTest, HeldStatementFailureIsRaisedByTheNextCommand) {
  const std::string insert = "INSERT INTO item (id) VALUES (?)";
  session_->Begin(true);
  session_->Execute(insert, {{std::int32_t{1}}});
  // Returns without an error although the table does not exist, because the statement is held. The
  // caller learns of it from the insert that follows.
  session_->Execute("LOCK TABLE no_such_table", {});
  const std::optional<DatabaseError> raised =
      FailureOf([&] { session_->Execute(insert, {{std::int32_t{2}}}); });
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->SqlState(), "42P01");
  // The message names the missing table, which is how a reader can tell that the error belongs to
  // the held LOCK and not to the insert that raised it.
  EXPECT_NE(raised->Description().find("no_such_table"), std::string::npos);
  EXPECT_TRUE(session_->InTransaction());
  session_->Rollback();

  session_->Begin(true);
  session_->Execute(insert, {{std::int32_t{3}}});
  session_->Execute("SAVEPOINT a", {});
  session_->Execute("LOCK TABLE no_such_table", {});
  // SAVEPOINT and LOCK are still held, so they go out with the commit. Unlike the failure above,
  // this one ends the transaction: no rollback follows, and the session is out of it and usable.
  const std::optional<DatabaseError> commit = FailureOf([&] { session_->Commit(); });
  ASSERT_TRUE(commit.has_value());
  EXPECT_EQ(commit->SqlState(), "42P01");
  EXPECT_FALSE(session_->InTransaction());
  EXPECT_TRUE(session_->Healthy());
  // Rows 1 and 3 were inserted successfully before the failures; a count of 0 shows that neither
  // outlived its transaction.
  EXPECT_EQ(ItemCount(*session_), 0);

  // Outside a transaction nothing is held.
  const std::optional<DatabaseError> outside =
      FailureOf([&] { session_->Execute("LOCK TABLE item", {}); });
  ASSERT_TRUE(outside.has_value());
  // The server's refusal of LOCK TABLE outside a transaction block (25P01) arrives at once, from
  // the call itself, and the next insert runs normally.
  EXPECT_EQ(outside->SqlState(), "25P01");
  EXPECT_EQ(session_->Execute(insert, {{std::int32_t{4}}}), 1);
}

// Each exchange with the server counts once: a statement and the held
// ones that go out ahead of it share one, a statement's first preparation
// costs one of its own.
TEST_F(PostgresProviderTest, CountsEachExchangeWithTheServerOnce) {
  const std::string insert = "INSERT INTO item (id) VALUES (?)";
  // The counter is a running total that is not tied to session_, so the cost of a step is the
  // difference around it. Whatever the step does is counted, including work done by helpers such
  // as FirstRow.
  const auto trips_of = [](const auto& run) {
    const std::uint64_t before = PostgresRoundTrips::Count();
    run();
    return PostgresRoundTrips::Count() - before;
  };
  EXPECT_EQ(trips_of([&] { session_->Execute(insert, {{std::int32_t{1}}}); }), 1u)
      << "prepared and run in one exchange";
  EXPECT_EQ(trips_of([&] { session_->Execute(insert, {{std::int32_t{2}}}); }), 1u);
  EXPECT_EQ(trips_of([&] { FirstRow(*session_, "SELECT COUNT(*) FROM item"); }), 1u);
  // Four calls, one exchange: the first three are held and return without waiting for the server,
  // and the insert, already prepared by the runs above, carries them along.
  EXPECT_EQ(trips_of([&] {
              session_->Begin(true);
              session_->Execute("LOCK TABLE item IN SHARE ROW EXCLUSIVE MODE", {});
              session_->Execute("SAVEPOINT a", {});
              session_->Execute(insert, {{std::int32_t{3}}});
            }),
            1u)
      << "BEGIN, LOCK and SAVEPOINT go out with the insert";
  EXPECT_EQ(trips_of([&] { session_->Commit(); }), 1u);
  // With no command in between, BEGIN and SAVEPOINT are still held when Commit runs, and all three
  // travel together. An empty transaction on which nothing was held costs nothing, as its BEGIN
  // need not go out.
  EXPECT_EQ(trips_of([&] {
              session_->Begin(true);
              session_->Execute("SAVEPOINT b", {});
              session_->Commit();
            }),
            1u);
  // Statements held for later go out together when the first answer is
  // wanted, and writes held after that go with the commit.
  const std::string count = "SELECT COUNT(*) FROM item WHERE id >= ?";
  session_->Query(count, {{std::int32_t{0}}});  // prepared once, as a running server has it
  // Declared outside the measured step because its answer is taken in the next one, where it must
  // cost no exchange.
  std::shared_ptr<HeldAnswer> second;
  // Hold queues a statement and returns a handle to its later answer. Asking for the first answer
  // sends the whole queue in order, BEGIN, count, insert and count, and so brings back the second
  // answer too.
  EXPECT_EQ(trips_of([&] {
              session_->Begin(true);
              const auto first = session_->Hold(HeldKind::kRows, count, {{std::int32_t{0}}});
              session_->Hold(HeldKind::kEffect, insert, {{std::int32_t{4}}});
              second = session_->Hold(HeldKind::kRows, count, {{std::int32_t{0}}});
              session_->TakeHeld(*first);
            }),
            1u);
  EXPECT_EQ(trips_of([&] { session_->TakeHeld(*second); }), 0u);
  // An effect whose answer nobody takes must still reach the server before the COMMIT, or its row
  // would be lost without notice.
  EXPECT_EQ(trips_of([&] {
              session_->Hold(HeldKind::kEffect, insert, {{std::int32_t{5}}});
              session_->Commit();
            }),
            1u);
  // Three single inserts and the two held ones make 5; a held write that was dropped or sent twice
  // would show here.
  EXPECT_EQ(ItemCount(*session_), 5);
}

// The first column of the first row as text; empty without rows.
std::string FirstValueOf(Cursor& rows) {
  // Fetches a single row, so later rows stay unread. An empty string can also be a value, so the
  // result tells "no rows" apart only where the query cannot return an empty text.
  std::vector<Variant> row;
  return rows.Fetch(row) ? row.at(0).ToText() : std::string();
}

// A statement held for the first time is prepared in the batch that runs
// it: no exchange of its own. A preparation that fails, or never runs
// because an earlier statement failed, leaves nothing behind that a later
// batch would take for prepared.
TEST_F(PostgresProviderTest, HeldStatementsArePreparedInTheirBatch) {
  const auto trips_of = [](const auto& run) {
    const std::uint64_t before = PostgresRoundTrips::Count();
    run();
    return PostgresRoundTrips::Count() - before;
  };
  const std::string fresh = "SELECT COUNT(*) + ? FROM item";
  // The same new text is held twice before anything is sent, so the second must rely on a
  // preparation still in the queue. The table is empty, so the results are 0 + 1 and 0 + 2, which
  // also shows that each kept its own parameter.
  EXPECT_EQ(trips_of([&] {
              session_->Begin(true);
              const auto held = session_->Hold(HeldKind::kRows, fresh, {{std::int32_t{1}}});
              const auto again = session_->Hold(HeldKind::kRows, fresh, {{std::int32_t{2}}});
              EXPECT_EQ(FirstValueOf(*session_->TakeHeld(*held)), "1");
              EXPECT_EQ(FirstValueOf(*session_->TakeHeld(*again)), "2");
              session_->Commit();
            }),
            2u)
      << "the batch with its preparation, the commit";

  const std::string unprepared = "SELECT ? + 10 FROM item";
  // The second insert repeats id 1 and fails, so the server skips the query queued after it,
  // preparation included. The rollback removes the first row again, so the next attempt starts
  // from an empty table and fails at the same place.
  for (int attempt = 0; attempt < 2; ++attempt) {
    session_->Begin(true);
    session_->Hold(HeldKind::kEffect, "INSERT INTO item (id) VALUES (?)", {{std::int32_t{1}}});
    session_->Hold(HeldKind::kEffect, "INSERT INTO item (id) VALUES (?)",
                   {{std::int32_t{1}}});  // fails
    const auto skipped = session_->Hold(HeldKind::kRows, unprepared, {{std::int32_t{1}}});
    EXPECT_THROW(session_->TakeHeld(*skipped), DatabaseError) << attempt;
    // Clears what is still queued or unanswered from the failed batch before the rollback, so that
    // none of it is carried into the next attempt.
    session_->DropHeld();
    session_->Rollback();
  }
  const std::string wrong = "SELECT nonexistent_column + ? FROM item";
  // The second attempt is the real check: had the failed preparation been remembered as done, the
  // server would complain of an unknown prepared statement instead of the missing column, 42703.
  for (int attempt = 0; attempt < 2; ++attempt) {
    session_->Begin(true);
    const auto held = session_->Hold(HeldKind::kRows, wrong, {{std::int32_t{1}}});
    try {
      session_->TakeHeld(*held);
      ADD_FAILURE() << "the preparation must fail, attempt " << attempt;
    } catch (const DatabaseError& error) {
      EXPECT_EQ(error.SqlState(), "42703") << attempt << ": " << error.Description();
    }
    session_->DropHeld();
    session_->Rollback();
  }
  session_->Begin(true);
  // Holds the query that was skipped twice above. It works only if it is prepared now; running it
  // as already prepared would fail. The table is empty after the rollbacks, so success shows as an
  // empty string.
  const auto now_prepared = session_->Hold(HeldKind::kRows, unprepared, {{std::int32_t{5}}});
  EXPECT_EQ(FirstValueOf(*session_->TakeHeld(*now_prepared)), "") << "no rows yet";
  session_->Rollback();
}

TEST_F(PostgresProviderTest, ConnectsWithAPasswordHoldingSeparatorsAndQuotes) {
  // A role belongs to the whole server and is not confined to the scratch database, so its name
  // has to be unique across tests running side by side.
  const std::string role = UniqueName("fa_role_");
  // Each character here means something to a layer on the way: the semicolon and equals sign to
  // the connection string, the quote, backslash and space to libpq's, and the single quote to SQL.
  const std::string password = "p;w'd\"x\\ y=z";
  std::string quoted;  // as an SQL literal: quotes doubled
  for (const char c : password) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  admin_->Execute("CREATE ROLE " + role + " LOGIN PASSWORD '" + quoted + "'", {});
  // Drops the role however the test ends, including the early return of a failed assertion. It is
  // declared outside the block of the role's own session, so that session is closed by then. The
  // error is caught because an exception leaving a destructor would end the program.
  struct RoleDropper {
    Session& admin;
    std::string role;
    ~RoleDropper() {
      try {
        admin.Execute("DROP ROLE IF EXISTS " + role, {});
      } catch (const DatabaseError& error) {
        ADD_FAILURE() << "dropping " << role << ": " << error.what();
      }
    }
  } dropper{*admin_, role};
  {
    const std::unique_ptr<Session> session =
        provider_.Open(ConnectString(database_, role, password));
    EXPECT_TRUE(FirstRow(*session, "SELECT current_user") == std::vector<Variant>{role});
  }
  // The first wrong password is the real one cut short; the second would switch the database if
  // its quote ended the value. This relies on a server that checks passwords: under trust
  // authentication both would connect and the test would fail.
  for (const std::string& wrong : {std::string("p;w'd"), std::string("x' dbname='postgres")}) {
    const std::optional<DatabaseError> error =
        FailureOf([&] { provider_.Open(ConnectString(database_, role, wrong)); });
    ASSERT_TRUE(error.has_value()) << wrong;
    EXPECT_EQ(error->SqlState(), "08001");
    EXPECT_EQ(error->Source(), "PostgreSQL provider");
    // The message may end up in a log or on a screen, so it must not repeat the password, even a
    // wrong one.
    EXPECT_EQ(error->Description().find(wrong), std::string::npos) << error->Description();
  }
}

TEST_F(PostgresProviderTest, ReportsTheServersProperties) {
  const std::map<std::string, Variant> properties = session_->Properties();
  // A property that is absent comes back as a default Variant, so it shows as a failed comparison
  // under its own check instead of an exception from the lookup.
  auto property = [&](const std::string& name) {
    const auto found = properties.find(name);
    return found == properties.end() ? Variant() : found->second;
  };
  EXPECT_TRUE(property("DBMS Version") ==
              FirstRow(*session_, "SELECT current_setting('server_version')").at(0));
  EXPECT_TRUE(property("Multiple Results") == Variant(std::int32_t{1}));
  EXPECT_TRUE(property("Like Escape Clause") == Variant("Y"));
  EXPECT_TRUE(property("Integrity Enhancement Facility") == Variant(true));

  // Every function a mask claims must run on the server, under the name or
  // with the meaning ODBC gives it.
  const std::map<std::string, std::map<std::int32_t, const char*>> probes = {
      {"Numeric Functions",
       {{0x1, "abs(-1)"},         {0x2, "acos(1)"},         {0x4, "asin(1)"},
        {0x8, "atan(1)"},         {0x10, "atan2(1, 1)"},    {0x20, "ceiling(1.5)"},
        {0x40, "cos(1)"},         {0x80, "cot(1)"},         {0x100, "exp(1)"},
        {0x200, "floor(1.5)"},    {0x400, "ln(2)"},         {0x800, "mod(7, 2)"},
        {0x1000, "sign(-2)"},     {0x2000, "sin(1)"},       {0x4000, "sqrt(4)"},
        {0x8000, "tan(1)"},       {0x10000, "pi()"},        {0x20000, "random()"},
        {0x40000, "degrees(1)"},  {0x80000, "log10(100)"},  {0x100000, "power(2, 3)"},
        {0x200000, "radians(1)"}, {0x400000, "round(1.5)"}, {0x800000, "trunc(1.5)"}}},
      {"String Functions",
       {{0x1, "concat('a', 'b')"},
        {0x4, "left('abc', 1)"},
        {0x8, "ltrim(' a')"},
        {0x10, "length('a')"},
        {0x20, "strpos('abc', 'b')"},
        {0x40, "lower('A')"},
        {0x80, "repeat('a', 2)"},
        {0x100, "replace('a', 'a', 'b')"},
        {0x200, "right('abc', 1)"},
        {0x400, "rtrim('a ')"},
        {0x800, "substring('abc', 2, 1)"},
        {0x1000, "upper('a')"},
        {0x2000, "ascii('a')"},
        {0x4000, "chr(65)"},
        {0x80000, "bit_length('a')"},
        {0x100000, "char_length('a')"},
        {0x200000, "character_length('a')"},
        {0x400000, "octet_length('a')"},
        {0x800000, "position('b' in 'abc')"}}},
      {"System Functions",
       {{0x1, "current_user"}, {0x2, "current_database()"}, {0x4, "coalesce(NULL, 1)"}}},
      {"Time/Date Functions",
       {{0x1, "now()"},
        {0x20000, "CURRENT_DATE"},
        {0x40000, "CURRENT_TIME"},
        {0x80000, "CURRENT_TIMESTAMP"},
        {0x100000, "EXTRACT(YEAR FROM now())"}}},
  };
  for (const auto& [name, bits] : probes) {
    const Variant mask = property(name);
    ASSERT_EQ(mask.Type(), VT_I4) << name;
    // Walks the bits from the lowest up to the mask's highest: a mask of 5 tries 1, skips 2, tries
    // 4 and stops at 8. The test for bit > 0 ends the loop if the shift reaches the sign bit.
    for (std::int32_t bit = 1; bit > 0 && bit <= mask.ToInt32(); bit <<= 1) {
      if ((mask.ToInt32() & bit) == 0) continue;
      const auto probe = bits.find(bit);
      // Asserted before the iterator is used, since a claimed bit without a probe gives the end
      // iterator.
      ASSERT_NE(probe, bits.end()) << name << " claims bit " << bit;
      EXPECT_NO_THROW(FirstRow(*session_, std::string("SELECT ") + probe->second)) << probe->second;
    }
  }
}

// Needs no server, since ConninfoFor only turns one string into another. Keys are trimmed and put
// in lower case, Provider is left out, and a default is appended only where its key was not given.
TEST(PostgresProvider, QuotesEveryConninfoValue) {
  // What bounds every wait on the server, where the string does not say.
  const std::string bounds =
      " connect_timeout='10' keepalives='1' keepalives_idle='5' keepalives_interval='2'"
      " keepalives_count='3' tcp_user_timeout='15000'";
  const std::string utf8 = " client_encoding='UTF8'" + bounds;
  // Values are quoted, with a backslash before a quote or backslash, so x' dbname='other stays one
  // password. A setting that is given keeps its own place and drops out of the appended ones: with
  // Connect_Timeout=3 the 10 is gone, and the remaining defaults follow in their usual order.
  const struct {
    const char* given;
    std::string expected;
  } cases[] = {
      {"Provider=PostgreSQL;host=db;port=5433;dbname=assets",
       "host='db' port='5433' dbname='assets'" + utf8},
      {"Host=db; provider = postgresql ;User=me;client_encoding=LATIN1",
       "host='db' user='me' client_encoding='LATIN1'" + bounds},
      {"password={a;b'c\\d}", "password='a;b\\'c\\\\d'" + utf8},
      {"password=x' dbname='other", "password='x\\' dbname=\\'other'" + utf8},
      {"dbname=", "dbname=''" + utf8},
      {"Connect_Timeout=3;keepalives=0",
       "connect_timeout='3' keepalives='0' client_encoding='UTF8' keepalives_idle='5' "
       "keepalives_interval='2' keepalives_count='3' tcp_user_timeout='15000'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PostgresProvider::ConninfoFor(c.given), c.expected) << c.given;
  }
  // Quoting protects a value but not a key, so a key with a space, quote or hyphen is refused
  // instead of being passed on to libpq.
  for (const char* bad : {"host name=db", "host'=db", "ho-st=db"}) {
    EXPECT_THROW(PostgresProvider::ConninfoFor(bad), DatabaseError) << bad;
  }
}

// Expects nothing to listen on port 1 of the local machine. A failure to connect reports 08001,
// like a refused password, and likewise keeps the password out of its message.
TEST(PostgresProvider, RefusesAnUnreachableServer) {
  const std::optional<DatabaseError> error = FailureOf(
      [] { PostgresProvider().Open("Provider=PostgreSQL;host=127.0.0.1;port=1;password=sekrit"); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->SqlState(), "08001");
  EXPECT_EQ(error->Description().find("sekrit"), std::string::npos);
}

TEST(PostgresSqlText, NumbersMarkersOutsideLiteralsAndComments) {
  const struct {
    const char* sql;
    const char* expected;
    std::size_t markers;
  } cases[] = {
      {"SELECT ? + ?", "SELECT $1 + $2", 2},
      {"SELECT '?', \"?\", ?", "SELECT '?', \"?\", $1", 1},
      {"SELECT 'it''s ?', ?", "SELECT 'it''s ?', $1", 1},
      {"SELECT E'\\'?', ?", "SELECT E'\\'?', $1", 1},
      {"SELECT 'a\\', ?", "SELECT 'a\\', $1", 1},  // standard strings: a backslash is text
      {"SELECT $$?$$, $tag$ $$ ? $tag$, ?", "SELECT $$?$$, $tag$ $$ ? $tag$, $1", 1},
      {"SELECT a$b, ?", "SELECT a$b, $1", 1},
      {"SELECT ? -- ?\n, ?", "SELECT $1 -- ?\n, $2", 2},
      {"SELECT /* ? /* ? */ ? */ ?", "SELECT /* ? /* ? */ ? */ $1", 1},
      {"SELECT 'unclosed ?", "SELECT 'unclosed ?", 0},
      {"SELECT ??", "SELECT $1$2", 2},
  };
  for (const auto& c : cases) {
    const MarkedStatement marked = NumberMarkers(c.sql, false);
    EXPECT_EQ(marked.text, c.expected) << c.sql;
    EXPECT_EQ(marked.markers, c.markers) << c.sql;
  }
  // With standard_conforming_strings off, a backslash escapes in any literal.
  EXPECT_EQ(NumberMarkers("SELECT 'a\\'?', ?", true).text, "SELECT 'a\\'?', $1");
}

TEST(PostgresDates, ReadsTheServersTimestamps) {
  // Day 0 is 30 December 1899. An offset is dropped and the clock time kept, so 12:00 at +08 is
  // still .5. Before day 0 the fraction still counts forward from midnight: 06:00 on the 29th is
  // day -1 with .25, written -1.25. Text without a valid day number gives no value.
  const struct {
    const char* text;
    std::optional<double> days;
  } cases[] = {
      {"1899-12-30", 0.0},
      {"2024-02-29 12:00:00", 45351.5},
      {"2024-02-29 12:00:00.25+08", 45351.5 + 0.25 / 86400},
      {"2024-02-29 06:00:00-03:30", 45351.25},
      {"1899-12-29 06:00:00", -1.25},
      {"12345-01-01", 3'814'960.0},
      {"infinity", std::nullopt},
      {"2024-02-29 BC", std::nullopt},
      {"2024-02-29 12:00:00 BC", std::nullopt},
      {"2024-13-01", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<Date> date = ParseTimestamp(c.text);
    ASSERT_EQ(date.has_value(), c.days.has_value()) << c.text;
    // Cases that expect no date pass the assertion with both sides empty, and reading either value
    // would then be undefined.
    if (date) {
      EXPECT_DOUBLE_EQ(date->days, *c.days) << c.text;
    }
  }
  EXPECT_EQ(TimestampText(Date{-1.25}, "test"), "1899-12-29 06:00:00.000");
  // The time is less than a microsecond before midnight and rounds up to the next millisecond,
  // which has to carry into the day and, on 29 February, into the month; otherwise the text would
  // show hour 24.
  EXPECT_EQ(TimestampText(Date{45351.99999999999}, "test"), "2024-03-01 00:00:00.000");
  EXPECT_THROW(TimestampText(Date{std::numeric_limits<double>::quiet_NaN()}, "test"),
               DatabaseError);
  // The automation date range starts at -657434, 1 January of the year 100, so this is the first
  // whole day below it.
  EXPECT_THROW(TimestampText(Date{-657435}, "test"), DatabaseError);
}

TEST(ValueText, WritesCurrencyAsExactDecimalText) {
  // The integer counts ten-thousandths. For -50 the whole part is 0 and cannot carry the sign,
  // which must be written separately. The smallest value has no positive counterpart in 64 bits,
  // so plain negation would overflow, and the largest has 19 digits, more than a double can hold
  // exactly.
  const struct {
    std::int64_t scaled;
    const char* text;
  } cases[] = {
      {0, "0.0000"},
      {1, "0.0001"},
      {-50, "-0.0050"},
      {123456789, "12345.6789"},
      {-10000, "-1.0000"},
      {std::numeric_limits<std::int64_t>::max(), "922337203685477.5807"},
      {std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"},
  };
  for (const auto& c : cases) EXPECT_EQ(CurrencyText(Currency{c.scaled}), c.text) << c.scaled;
}

TEST(PostgresSqlText, FirstKeywordIsUpperCaseWhateverTheCaseWritten) {
  // Leading blanks and both kinds of comment are skipped before the word is read. Text that begins
  // with something other than a word, such as a parenthesis, gives an empty keyword, as does empty
  // text, so a caller has to allow for that.
  const struct {
    const char* sql;
    const char* keyword;
  } cases[] = {
      {"select 1", "SELECT"},
      {"  -- note\n\tSaVePoInT s1", "SAVEPOINT"},
      {"/* a */ set x = 1", "SET"},
      {"(SELECT 1)", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstKeyword(c.sql), c.keyword) << c.sql;
}

}  // namespace
}  // namespace fa
