// What every database provider promises the ADO layer (ado/Provider.h),
// checked on every engine: native SQLite, SQLite through the SQLite3 ODBC
// driver, PostgreSQL through psqlODBC and native PostgreSQL. The layer above
// sorts failures by SQLSTATE and reads values by their Variant type, so the
// same input must give the same values, types and SQLSTATEs everywhere.
// What one engine or driver does on its own is tested beside its provider
// (SqliteProviderTest, OdbcProviderTest, PostgresProviderTest).
// GCC 12 warns that a std::variant inside a braced table of cases may be
// used uninitialized; every element is initialized (a known false positive).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ado/Provider.h"
#include "providers/ProviderFactory.h"
#include "values/ErrorNumbers.h"

#include "ProviderTestSupport.h"
#include "TestDatabases.h"

namespace fa {
namespace {

using test::Describe;
using test::Engine;
using test::ExpectColumnsAndNoRow;
using test::FailureOf;
using test::FirstRow;
using test::WrittenAndReadBack;

constexpr VarType kBytesType = static_cast<VarType>(VT_ARRAY | VT_UI1);

// The ADO types (DataTypeEnum) a Command's parameter may declare.
constexpr std::int32_t kAdSmallInt = 2;
constexpr std::int32_t kAdInteger = 3;
constexpr std::int32_t kAdSingle = 4;
constexpr std::int32_t kAdDouble = 5;
constexpr std::int32_t kAdCurrency = 6;
constexpr std::int32_t kAdBoolean = 11;
constexpr std::int32_t kAdUnsignedTinyInt = 17;
constexpr std::int32_t kAdBigInt = 20;
constexpr std::int32_t kAdDbTimeStamp = 135;
constexpr std::int32_t kAdVarChar = 200;
constexpr std::int32_t kAdVarWChar = 202;
constexpr std::int32_t kAdVarBinary = 204;

// Day numbers of the first and the last day a Date may hold.
constexpr double kFirstDayOfYear100 = -657434;  // 0100-01-01
constexpr double kLastDayOfYear9999 = 2958465;  // 9999-12-31

bool IsSqlite(Engine engine) {
  return engine == Engine::kSqliteNative || engine == Engine::kSqliteOdbc;
}

// The Source of the diagnostic records each provider raises.
std::string SourceOf(Engine engine) {
  switch (engine) {
    case Engine::kSqliteNative:
      return "SQLite provider";
    case Engine::kSqliteOdbc:
    case Engine::kPostgresOdbc:
      return "ODBC provider";
    case Engine::kPostgresNative:
      return "PostgreSQL provider";
  }
  return "";
}

std::int64_t ItemCount(Session& session) {
  return FirstRow(session, "SELECT COUNT(*) FROM item").at(0).ToInt64();
}

class ProviderContractTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    FASTATUS_SKIP_IF_UNAVAILABLE(GetParam());
    db_ = std::make_unique<test::TestDatabase>(GetParam());
    session_ = OpenSession();
    // The constraints are there to be broken by the error cases.
    session_->Execute(
        "CREATE TABLE item (id INTEGER PRIMARY KEY, code VARCHAR(20) UNIQUE, "
        "required_value INTEGER NOT NULL DEFAULT 0, quantity INTEGER CHECK (quantity >= 0), "
        "small_value SMALLINT, int_value INTEGER, big_value BIGINT, flag BOOLEAN, "
        "single_value REAL, real_value DOUBLE PRECISION, amount NUMERIC(19,4), "
        "when_value TIMESTAMP, text_value VARCHAR(20000), bytes_value " +
            std::string(IsSqlite(GetParam()) ? "BLOB" : "BYTEA") + ")",
        {});
  }

  void TearDown() override {
    session_.reset();  // before the database goes
    db_.reset();
  }

  // A session through the provider the connect string picks, as the ADO
  // layer opens it.
  [[nodiscard]] std::unique_ptr<Session> OpenSession() const {
    return ProviderFactory::ForConnectString(db_->ConnectString()).Open(db_->ConnectString());
  }

  std::unique_ptr<test::TestDatabase> db_;
  std::unique_ptr<Session> session_;
};

TEST_P(ProviderContractTest, RoundTripsBoundValues) {
  const std::string long_text = [] {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "資產😀";  // past one piece, pairs across its edges
    return text;
  }();
  const ByteArray long_bytes = [] {
    ByteArray bytes(70000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
  }();
  struct Case {
    const char* label;
    const char* column;
    BoundParameter sent;
    Variant expected;
    // SQLite keeps every floating value in eight bytes: a single comes
    // back as a double of the same value.
    std::optional<Variant> expected_on_sqlite = std::nullopt;
    // The SQLite ODBC driver reads REAL values back through 15-digit text.
    bool exact_through_sqlite_driver = true;
  };
  const std::vector<Case> cases = {
      {"smallest 16-bit integer",
       "small_value",
       {std::numeric_limits<std::int16_t>::min()},
       std::numeric_limits<std::int16_t>::min()},
      {"largest 16-bit integer",
       "small_value",
       {std::numeric_limits<std::int16_t>::max()},
       std::numeric_limits<std::int16_t>::max()},
      {"byte", "small_value", {std::uint8_t{200}}, std::int16_t{200}},
      {"smallest 32-bit integer",
       "int_value",
       {std::numeric_limits<std::int32_t>::min()},
       std::numeric_limits<std::int32_t>::min()},
      {"largest 32-bit integer",
       "int_value",
       {std::numeric_limits<std::int32_t>::max()},
       std::numeric_limits<std::int32_t>::max()},
      {"32-bit integer into a 64-bit column", "big_value", {std::int32_t{-7}}, std::int64_t{-7}},
      {"smallest 64-bit integer",
       "big_value",
       {std::numeric_limits<std::int64_t>::min()},
       std::numeric_limits<std::int64_t>::min()},
      {"largest 64-bit integer",
       "big_value",
       {std::numeric_limits<std::int64_t>::max()},
       std::numeric_limits<std::int64_t>::max()},
      {"64-bit integer past doubles",
       "big_value",
       {std::int64_t{9007199254740993}},
       std::int64_t{9007199254740993}},
      {"text declared as a 64-bit integer", "big_value", {"42", kAdBigInt}, std::int64_t{42}},
      {"true", "flag", {true}, true},
      {"false", "flag", {false}, false},
      {"single", "single_value", {0.375F}, 0.375F, 0.375},
      {"large single", "single_value", {-16777216.0F}, -16777216.0F, -16777216.0},
      {"double", "real_value", {-1234.5625}, -1234.5625},
      {"double needing 17 digits", "real_value", {1.0 / 3.0}, 1.0 / 3.0, std::nullopt, false},
      {"largest double",
       "real_value",
       {std::numeric_limits<double>::max()},
       std::numeric_limits<double>::max(),
       std::nullopt,
       false},
      {"currency", "amount", {Currency{123456789}}, 12345.6789},
      {"negative currency", "amount", {Currency{-50}}, -0.005},
      {"date and time", "when_value", {Date{45000.75}}, Date{45000.75}},
      {"day 0, 1899-12-30", "when_value", {Date{0}}, Date{0}},
      // Before day 0 the time is the fraction without its sign: -1.25 is
      // 1899-12-29 06:00, and -0.5 is noon of day 0, which reads back as 0.5.
      {"1899-12-29 06:00", "when_value", {Date{-1.25}}, Date{-1.25}},
      {"noon of day 0 written negative", "when_value", {Date{-0.5}}, Date{0.5}},
      {"1800-01-01 18:00", "when_value", {Date{-36522.75}}, Date{-36522.75}},
      {"half a second",
       "when_value",
       {Date{45351 + 86399.5 / 86400}},
       Date{45351 + 86399.5 / 86400}},
      {"first day of year 100", "when_value", {Date{kFirstDayOfYear100}}, Date{kFirstDayOfYear100}},
      {"evening of the first day of year 100",
       "when_value",
       {Date{kFirstDayOfYear100 - 0.75}},
       Date{kFirstDayOfYear100 - 0.75}},
      {"last second of year 9999",
       "when_value",
       {Date{kLastDayOfYear9999 + 86399.0 / 86400}},
       Date{kLastDayOfYear9999 + 86399.0 / 86400}},
      {"Chinese text", "text_value", {"固定資產使用狀況"}, "固定資產使用狀況"},
      {"text outside the BMP", "text_value", {"𠀋𩸽 😀"}, "𠀋𩸽 😀"},
      {"text with quotes and markers",
       "text_value",
       {"O'Brien said \"hi\"; -- ? \\ $1 /*"},
       "O'Brien said \"hi\"; -- ? \\ $1 /*"},
      {"empty text, not null", "text_value", {""}, ""},
      {"long text", "text_value", {long_text}, long_text},
      {"number declared as text", "text_value", {std::int32_t{17}, kAdVarChar}, "17"},
      {"bytes",
       "bytes_value",
       {ByteArray{0, 1, 0x7F, 0x80, 0xFF}},
       ByteArray{0, 1, 0x7F, 0x80, 0xFF}},
      {"no bytes, not null", "bytes_value", {ByteArray{}}, ByteArray{}},
      {"long bytes", "bytes_value", {long_bytes}, long_bytes},
      // Nulls, each declared with the type of its column, then undeclared.
      {"null 16-bit integer",
       "small_value",
       {Variant::MakeNull(), kAdSmallInt},
       Variant::MakeNull()},
      {"null byte", "small_value", {Variant::MakeNull(), kAdUnsignedTinyInt}, Variant::MakeNull()},
      {"null 32-bit integer", "int_value", {Variant::MakeNull(), kAdInteger}, Variant::MakeNull()},
      {"null 64-bit integer", "big_value", {Variant::MakeNull(), kAdBigInt}, Variant::MakeNull()},
      {"null bool", "flag", {Variant::MakeNull(), kAdBoolean}, Variant::MakeNull()},
      {"null single", "single_value", {Variant::MakeNull(), kAdSingle}, Variant::MakeNull()},
      {"null double", "real_value", {Variant::MakeNull(), kAdDouble}, Variant::MakeNull()},
      {"null currency", "amount", {Variant::MakeNull(), kAdCurrency}, Variant::MakeNull()},
      {"null date", "when_value", {Variant::MakeNull(), kAdDbTimeStamp}, Variant::MakeNull()},
      {"null text", "text_value", {Variant::MakeNull(), kAdVarWChar}, Variant::MakeNull()},
      {"null bytes", "bytes_value", {Variant::MakeNull(), kAdVarBinary}, Variant::MakeNull()},
      {"null, type left to the database", "when_value", {Variant::MakeNull()}, Variant::MakeNull()},
      {"empty, type left to the database", "text_value", {Variant()}, Variant::MakeNull()},
  };
  const bool sqlite = IsSqlite(GetParam());
  std::int32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ++id;
    if (GetParam() == Engine::kSqliteOdbc && !c.exact_through_sqlite_driver) continue;
    // A case the provider refuses fails alone, the others still run.
    try {
      const Variant read = WrittenAndReadBack(*session_, id, c.column, c.sent);
      const Variant& expected = sqlite && c.expected_on_sqlite ? *c.expected_on_sqlite : c.expected;
      EXPECT_TRUE(read == expected) << Describe(read) << " vs " << Describe(expected);
    } catch (const DatabaseError& error) {
      ADD_FAILURE() << error.SqlState() << " " << error.what();
    }
  }
}

// A text is stored whole or refused: an engine that cannot hold a NUL in
// text (PostgreSQL) must not be sent a value cut short at it.
TEST_P(ProviderContractTest, TextWithANulIsStoredWholeOrRefused) {
  const std::string text("a\0b", 3);
  try {
    const Variant read = WrittenAndReadBack(*session_, 1, "text_value", {text});
    EXPECT_TRUE(read == Variant(text)) << Describe(read);
  } catch (const DatabaseError& error) {
    EXPECT_EQ(error.SqlState(), "22021") << error.what();
    EXPECT_EQ(test::FirstRow(*session_, "SELECT COUNT(*) FROM item").at(0).ToInt64(), 0);
  }
}

TEST_P(ProviderContractTest, RefusesDatesOutsideTheYears100To9999) {
  const struct {
    const char* label;
    Date date;
  } cases[] = {
      {"last day of year 99", Date{kFirstDayOfYear100 - 1}},
      {"first day of year 10000", Date{kLastDayOfYear9999 + 1}},
      {"not a number", Date{std::numeric_limits<double>::quiet_NaN()}},
      {"infinity", Date{std::numeric_limits<double>::infinity()}},
  };
  std::int32_t id = 0;
  for (const auto& c : cases) {
    const std::optional<DatabaseError> error = FailureOf([&] {
      session_->Execute("INSERT INTO item (id, when_value) VALUES (?, ?)", {{++id}, {c.date}});
    });
    ASSERT_TRUE(error.has_value()) << c.label << ": no error raised";
    EXPECT_EQ(error->SqlState(), "22008") << c.label;
    EXPECT_EQ(error->Number(), kErrDbCantConvertValue) << c.label;
    EXPECT_EQ(error->Source(), SourceOf(GetParam())) << c.label;
  }
  EXPECT_EQ(ItemCount(*session_), 0);
}

TEST_P(ProviderContractTest, DescribesColumns) {
  const std::unique_ptr<Cursor> cursor = session_->Query(
      "SELECT id, code, small_value, int_value, big_value AS \"Big\", flag, single_value, "
      "real_value, amount, when_value, text_value, bytes_value FROM item",
      {});
  // SQLite has no four-byte floating type: its REAL is a double.
  const VarType single_type = IsSqlite(GetParam()) ? VT_R8 : VT_R4;
  const std::vector<ColumnInfo> expected = {
      {"id", VT_I4},
      {"code", VT_BSTR},
      {"small_value", VT_I2},
      {"int_value", VT_I4},
      {"Big", VT_I8},
      {"flag", VT_BOOL},
      {"single_value", single_type},
      {"real_value", VT_R8},
      {"amount", VT_R8},
      {"when_value", VT_DATE},
      {"text_value", VT_BSTR},
      {"bytes_value", kBytesType},
  };
  ExpectColumnsAndNoRow(*cursor, expected);
}

TEST_P(ProviderContractTest, QueryRunsAStatementThatReturnsNoRows) {
  session_->Execute("INSERT INTO item (id, small_value) VALUES (1, 0)", {});
  const struct {
    const char* sql;
    std::vector<BoundParameter> params;
    std::int16_t small_value;
  } cases[] = {
      {"UPDATE item SET small_value = 1", {}, 1},
      {"UPDATE item SET small_value = ?", {{std::int16_t{2}}}, 2},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<Cursor> without_rows = session_->Query(c.sql, c.params);
    EXPECT_TRUE(without_rows->Columns().empty()) << c.sql;
    // Run by Query itself, not by a later Fetch.
    const std::unique_ptr<Session> observer = OpenSession();
    EXPECT_TRUE(FirstRow(*observer, "SELECT small_value FROM item") ==
                std::vector<Variant>{c.small_value})
        << c.sql;
    std::vector<Variant> row;
    EXPECT_FALSE(without_rows->Fetch(row)) << c.sql;
  }
}

TEST_P(ProviderContractTest, CountsRowsChanged) {
  for (std::int32_t id = 1; id <= 3; ++id) {
    ASSERT_EQ(session_->Execute("INSERT INTO item (id) VALUES (?)", {{id}}), 1);
  }
  struct Case {
    const char* sql;
    std::vector<BoundParameter> params;
    std::int64_t rows;
  };
  const Case cases[] = {
      {"UPDATE item SET small_value = ? WHERE id >= 2", {{std::int16_t{5}}}, 2},
      {"UPDATE item SET small_value = 1 WHERE id = 99", {}, 0},
      {"SELECT * FROM item", {}, -1},
      // Right after a count of 2: a statement that changes no rows must not
      // report the count of the one before it.
      {"UPDATE item SET small_value = 6 WHERE id >= 2", {}, 2},
      {"CREATE TABLE other (n INT)", {}, -1},
      {"INSERT INTO other SELECT id FROM item; SELECT 1; ", {}, 3},
      {"DELETE FROM other WHERE n = ? RETURNING n", {{std::int32_t{3}}}, 1},
      {"DELETE FROM item WHERE id = 1", {}, 1},
      // The ";" in quotes is no statement end; the DELETE's count is the last.
      {"UPDATE item SET text_value = 'a;b' WHERE id >= 2; DELETE FROM item WHERE id = 3", {}, 1},
      // Parameters go to the statements in the order of their markers.
      {"INSERT INTO item (id, text_value) VALUES (?, ?);\n"
       "UPDATE item SET small_value = ? WHERE id >= ?;",
       {{std::int32_t{10}}, {"x;y"}, {std::int16_t{9}}, {std::int32_t{2}}},
       2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session_->Execute(c.sql, c.params), c.rows) << c.sql;
  }
  const std::unique_ptr<Cursor> cursor =
      session_->Query("SELECT id, small_value, text_value FROM item ORDER BY id", {});
  std::vector<Variant> row;
  const std::vector<std::vector<Variant>> expected = {
      {std::int32_t{2}, std::int16_t{9}, "a;b"},
      {std::int32_t{10}, std::int16_t{9}, "x;y"},
  };
  for (const std::vector<Variant>& expected_row : expected) {
    ASSERT_TRUE(cursor->Fetch(row));
    EXPECT_TRUE(row == expected_row) << "id " << expected_row[0].ToInt32();
  }
  EXPECT_FALSE(cursor->Fetch(row));
}

TEST_P(ProviderContractTest, CommitKeepsWorkAndRollbackDiscardsIt) {
  const std::unique_ptr<Session> observer = OpenSession();
  const std::string insert = "INSERT INTO item (id) VALUES (?)";

  session_->Begin(true);
  EXPECT_TRUE(session_->InTransaction());
  session_->Execute(insert, {{std::int32_t{1}}});
  EXPECT_EQ(ItemCount(*observer), 0) << "seen before the commit";
  session_->Rollback();
  EXPECT_FALSE(session_->InTransaction());
  EXPECT_EQ(ItemCount(*session_), 0);

  session_->Begin(false);
  session_->Execute(insert, {{std::int32_t{2}}});
  session_->Commit();
  EXPECT_FALSE(session_->InTransaction());
  EXPECT_EQ(ItemCount(*observer), 1);

  // Back in autocommit: this row is visible without a commit.
  session_->Execute(insert, {{std::int32_t{3}}});
  EXPECT_EQ(ItemCount(*observer), 2);

  // A session closed in a transaction leaves nothing of it behind.
  {
    const std::unique_ptr<Session> abandoned = OpenSession();
    abandoned->Begin(true);
    abandoned->Execute(insert, {{std::int32_t{4}}});
  }
  EXPECT_EQ(ItemCount(*observer), 2);
  session_->Begin(true);  // and the write lock it held is gone
  session_->Execute(insert, {{std::int32_t{5}}});
  session_->Commit();
  EXPECT_EQ(ItemCount(*observer), 3);
}

// A forward read hands its rows over one by one; the held read that goes
// out next must still get all of its rows in one answer, nulls included.
TEST_P(ProviderContractTest, HeldReadAfterAForwardReadGetsEveryRow) {
  session_->Begin(true);
  for (std::int32_t id = 1; id <= 3; ++id) {
    session_->Execute(
        "INSERT INTO item (id, code) VALUES (?, ?)",
        {{Variant(id)}, {id == 2 ? Variant::MakeNull() : Variant(std::to_string(id))}});
  }
  {
    const std::unique_ptr<Cursor> forward = session_->Query("SELECT id FROM item ORDER BY id", {});
    std::vector<Variant> row;
    while (forward->Fetch(row)) {
    }
  }
  const std::string select = "SELECT id, code, quantity FROM item ORDER BY id";
  const auto first = session_->Hold(HeldKind::kRows, select, {});
  session_->Hold(HeldKind::kEffect, "UPDATE item SET quantity = 1 WHERE id = ?", {{Variant(3)}});
  const auto second = session_->Hold(HeldKind::kRows, select, {});
  const auto rows_of = [&](HeldAnswer& result) {
    const std::unique_ptr<Cursor> rows = session_->TakeHeld(result);
    std::vector<std::string> seen;
    for (std::vector<Variant> row; rows->Fetch(row);) {
      seen.push_back(row.at(0).ToText() + ":" + (row.at(1).IsNull() ? "null" : row.at(1).ToText()) +
                     ":" + (row.at(2).IsNull() ? "null" : row.at(2).ToText()));
    }
    return seen;
  };
  EXPECT_EQ(rows_of(*first), (std::vector<std::string>{"1:1:null", "2:null:null", "3:3:null"}));
  EXPECT_EQ(rows_of(*second), (std::vector<std::string>{"1:1:null", "2:null:null", "3:3:1"}));
  session_->Rollback();
}

// Statements held for later (Session::Hold) answer as if each
// had run in its turn, however the provider sends them: a read sees the
// writes held before it, a failure reaches whoever looks at or after the
// failed statement first, and what was held after a check that refuses is
// dropped without a word.
TEST_P(ProviderContractTest, HeldStatementsAnswerAsIfRunInTurn) {
  const std::unique_ptr<Session> observer = OpenSession();
  const std::string insert = "INSERT INTO item (id, code) VALUES (?, ?)";
  const std::string count = "SELECT COUNT(*) FROM item WHERE id >= ?";
  const auto number_of = [&](HeldAnswer& result) {
    const std::unique_ptr<Cursor> rows = session_->TakeHeld(result);
    std::vector<Variant> row;
    EXPECT_TRUE(rows->Fetch(row));
    return row.at(0).ToInt64();
  };
  const auto is_duplicate = [](const std::optional<DatabaseError>& failure) {
    return failure.has_value() && failure->Number() == kErrDbIntegrityViolation;
  };
  const auto row = [](std::int32_t id, const char* code) {
    return std::vector<BoundParameter>{{Variant(id)}, {Variant(code)}};
  };
  // The commit (or the SendHeld before it, which the caller follows with a
  // rollback as after any failure) raises the held insert's failure, and
  // keeps nothing.
  const auto expect_commit_refused = [&] {
    EXPECT_TRUE(is_duplicate(FailureOf([&] {
      session_->SendHeld();
      session_->Commit();
    })));
    session_->DropHeld();
    if (session_->InTransaction()) session_->Rollback();
    EXPECT_EQ(ItemCount(*observer), 1);
  };

  session_->Begin(true);
  const auto before = session_->Hold(HeldKind::kRows, count, {{Variant(0)}});
  session_->Hold(HeldKind::kEffect, insert, row(1, "a"));
  const auto after = session_->Hold(HeldKind::kRows, count, {{Variant(0)}});
  EXPECT_EQ(number_of(*after), 1);
  EXPECT_EQ(number_of(*before), 0);
  session_->SendHeld();
  session_->Commit();
  EXPECT_EQ(ItemCount(*observer), 1);

  // A check held before a failing insert still answers; a read held after
  // it gets the insert's failure.
  session_->Begin(true);
  const auto check = session_->Hold(HeldKind::kRows, count, {{Variant(0)}});
  session_->Hold(HeldKind::kEffect, insert, row(2, "a"));
  const auto behind = session_->Hold(HeldKind::kRows, count, {{Variant(0)}});
  EXPECT_EQ(number_of(*check), 1);
  EXPECT_TRUE(is_duplicate(FailureOf([&] { number_of(*behind); })));
  session_->DropHeld();
  session_->Rollback();

  // Let pass once, it is raised again: the transaction cannot commit.
  session_->Begin(true);
  session_->Hold(HeldKind::kEffect, insert, row(9, "a"));
  const auto next_command = [&] {
    session_->SendHeld();
    session_->Execute(insert, row(10, "j"));
  };
  EXPECT_TRUE(is_duplicate(FailureOf(next_command)));
  EXPECT_TRUE(is_duplicate(FailureOf(next_command)));
  expect_commit_refused();

  // Nobody looked: the next command raises it and does not run.
  session_->Begin(true);
  session_->Hold(HeldKind::kEffect, insert, row(3, "a"));
  EXPECT_TRUE(is_duplicate(FailureOf([&] {
    session_->SendHeld();
    session_->Execute(insert, row(4, "b"));
  })));
  session_->DropHeld();
  session_->Rollback();
  EXPECT_EQ(ItemCount(*observer), 1);

  // The commit too.
  session_->Begin(true);
  session_->Hold(HeldKind::kEffect, insert, row(5, "e"));
  session_->Hold(HeldKind::kEffect, insert, row(6, "a"));
  expect_commit_refused();

  // A refusal after the check: the insert held behind it never counts.
  session_->Begin(true);
  const auto refused = session_->Hold(HeldKind::kRows, count, {{Variant(0)}});
  session_->Hold(HeldKind::kEffect, insert, row(7, "a"));
  EXPECT_EQ(number_of(*refused), 1);
  session_->DropHeld();
  session_->Rollback();
  EXPECT_EQ(ItemCount(*observer), 1);

  // Outside a transaction they run at once.
  session_->Hold(HeldKind::kEffect, insert, row(8, "h"));
  EXPECT_EQ(ItemCount(*observer), 2);
  const auto at_once = session_->Hold(HeldKind::kRows, count, {{Variant(8)}});
  EXPECT_TRUE(at_once->done);
  EXPECT_EQ(number_of(*at_once), 1);
}

TEST_P(ProviderContractTest, FailedStatementEndsTheTransactionOnlyWhereItSaysSo) {
  // PostgreSQL refuses every statement after a failure until the rollback.
  EXPECT_EQ(session_->FailureEndsTransaction(), db_->IsPostgres());
  session_->Begin(true);
  session_->Execute("INSERT INTO item (id) VALUES (1)", {});
  EXPECT_TRUE(
      FailureOf([&] { session_->Execute("INSERT INTO item (id) VALUES (1)", {}); }).has_value());
  EXPECT_TRUE(session_->InTransaction());
  if (session_->FailureEndsTransaction()) {
    // The server refuses this (25P02), or psqlODBC, having rolled back on
    // the failure, runs it in a transaction of its own: either way the
    // commit must not keep it.
    (void)FailureOf([&] { session_->Execute("INSERT INTO item (id) VALUES (?)", {{2}}); });
    // Committing such a transaction rolls it back, which must not pass for a commit.
    const std::optional<DatabaseError> commit = FailureOf([&] { session_->Commit(); });
    ASSERT_TRUE(commit.has_value());
    EXPECT_EQ(commit->SqlState(), "25P02");
    EXPECT_FALSE(session_->InTransaction());
    EXPECT_EQ(ItemCount(*session_), 0);
  } else {
    EXPECT_EQ(session_->Execute("INSERT INTO item (id) VALUES (?)", {{2}}), 1);
    session_->Commit();
    EXPECT_FALSE(session_->InTransaction());
    EXPECT_EQ(ItemCount(*session_), 2);
  }

  session_->Begin(true);
  EXPECT_TRUE(FailureOf([&] { session_->Execute("SELEC 1", {}); }).has_value());
  session_->Rollback();
  EXPECT_FALSE(session_->InTransaction());
  EXPECT_EQ(session_->Execute("INSERT INTO item (id) VALUES (3)", {}), 1);
}

TEST_P(ProviderContractTest, ReportsTheSameSqlStateForTheSameFault) {
  session_->Execute("INSERT INTO item (id, code) VALUES (1, 'A')", {});
  struct Case {
    const char* label;
    const char* sql;
    std::vector<BoundParameter> params;
    // The whole SQLSTATE, or only its class where the engines name the
    // fault in more or less detail (42601 on PostgreSQL, 42000 on SQLite).
    const char* sql_state;
    std::int32_t number;
    // Something every engine's message names.
    const char* in_description;
  };
  const Case cases[] = {
      {"duplicate primary key",
       "INSERT INTO item (id) VALUES (1)",
       {},
       "23505",
       kErrDbIntegrityViolation,
       ""},
      {"duplicate primary key, bound",
       "INSERT INTO item (id) VALUES (?)",
       {{std::int32_t{1}}},
       "23505",
       kErrDbIntegrityViolation,
       ""},
      {"duplicate unique code",
       "INSERT INTO item (id, code) VALUES (?, ?)",
       {{std::int32_t{2}}, {"A"}},
       "23505",
       kErrDbIntegrityViolation,
       "code"},
      {"null into NOT NULL",
       "UPDATE item SET required_value = ? WHERE id = ?",
       {{Variant::MakeNull(), kAdInteger}, {std::int32_t{1}}},
       "23502",
       kErrDbIntegrityViolation,
       "required_value"},
      {"null literal into NOT NULL",
       "INSERT INTO item (id, required_value) VALUES (3, NULL)",
       {},
       "23502",
       kErrDbIntegrityViolation,
       "required_value"},
      {"CHECK broken",
       "INSERT INTO item (id, quantity) VALUES (?, ?)",
       {{std::int32_t{4}}, {std::int32_t{-1}}},
       "23514",
       kErrDbIntegrityViolation,
       ""},
      {"syntax error", "SELEC id FROM item", {}, "42", kErrDbErrorsInCommand, "SELEC"},
      {"unknown table",
       "SELECT id FROM no_such_table WHERE id = ?",
       {{std::int32_t{1}}},
       "42",
       kErrDbErrorsInCommand,
       "no_such_table"},
      {"unknown column",
       "SELECT no_such_column FROM item",
       {},
       "42",
       kErrDbErrorsInCommand,
       "no_such_column"},
      {"fewer parameters than markers",
       "SELECT id FROM item WHERE id = ? OR id = ?",
       {{std::int32_t{1}}},
       "07002",
       kErrFail,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const bool as_query : {false, true}) {
      // A cursor may raise the failure when it reads.
      const std::optional<DatabaseError> error = FailureOf([&] {
        if (as_query) {
          std::vector<Variant> row;
          session_->Query(c.sql, c.params)->Fetch(row);
        } else {
          session_->Execute(c.sql, c.params);
        }
      });
      ASSERT_TRUE(error.has_value()) << "no error raised; as query: " << as_query;
      ASSERT_FALSE(error->Records().empty());
      const DiagnosticRecord& first = error->Records().front();
      EXPECT_TRUE(first.sql_state.starts_with(c.sql_state)) << first.sql_state;
      EXPECT_EQ(first.sql_state.size(), 5u) << first.sql_state;
      EXPECT_EQ(first.number, c.number) << first.sql_state;
      EXPECT_EQ(first.source, SourceOf(GetParam()));
      EXPECT_NE(first.description.find(c.in_description), std::string::npos) << first.description;
      EXPECT_FALSE(first.description.empty());
      EXPECT_EQ(error->Number(), first.number);
      EXPECT_EQ(error->SqlState(), first.sql_state);
      EXPECT_EQ(error->Description(), first.description);
    }
  }
  EXPECT_TRUE(session_->Healthy()) << "a failed statement does not break the connection";
  EXPECT_EQ(ItemCount(*session_), 1);
}

TEST_P(ProviderContractTest, ReportsProductAndProperties) {
  const std::string product = IsSqlite(GetParam()) ? "SQLite" : "PostgreSQL";
  EXPECT_EQ(session_->ProductName(), product);
  const std::map<std::string, Variant> properties = session_->Properties();
  auto property = [&](const std::string& name) {
    const auto found = properties.find(name);
    return found == properties.end() ? Variant() : found->second;
  };
  EXPECT_TRUE(property("DBMS Name") == Variant(product)) << Describe(property("DBMS Name"));
  const Variant version = property("DBMS Version");
  ASSERT_EQ(version.Type(), VT_BSTR);
  // The version the engine itself gives leads the property (ODBC pads it
  // to ##.##.####).
  const std::string engine_version =
      FirstRow(*session_, IsSqlite(GetParam()) ? "SELECT sqlite_version()"
                                               : "SELECT current_setting('server_version_num')")
          .at(0)
          .ToText();
  const std::string major = IsSqlite(GetParam())
                                ? engine_version.substr(0, engine_version.find('.'))
                                : std::to_string(std::stoi(engine_version) / 10000);
  EXPECT_TRUE(version.Text().starts_with(major)) << version.Text() << " vs " << engine_version;
  const Variant like_escape = property("Like Escape Clause");
  EXPECT_TRUE(like_escape == Variant("Y") || like_escape == Variant("N")) << Describe(like_escape);
  if (like_escape == Variant("Y")) {
    const std::vector<Variant> matches =
        FirstRow(*session_,
                 "SELECT CASE WHEN 'ab' LIKE 'a!%' ESCAPE '!' THEN 1 ELSE 0 END, "
                 "CASE WHEN 'a%' LIKE 'a!%' ESCAPE '!' THEN 1 ELSE 0 END");
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].ToInt32(), 0) << "the escaped % is no wildcard";
    EXPECT_EQ(matches[1].ToInt32(), 1);
  }
  EXPECT_EQ(property("Multiple Results").Type(), VT_I4);
  EXPECT_EQ(property("Integrity Enhancement Facility").Type(), VT_BOOL);
  for (const char* name :
       {"Numeric Functions", "String Functions", "System Functions", "Time/Date Functions"}) {
    EXPECT_EQ(property(name).Type(), VT_I4) << name;
  }
}

TEST_P(ProviderContractTest, BecomesUnhealthyWhenTheServerEndsTheSession) {
  if (!db_->IsPostgres()) GTEST_SKIP() << "only a server can end a session";
  const Variant pid = FirstRow(*session_, "SELECT pg_backend_pid()").at(0);
  const std::unique_ptr<Session> admin = OpenSession();
  // Waits until the backend is gone, so that the next statement meets the end.
  ASSERT_EQ(
      FirstRow(*admin, "SELECT CASE WHEN pg_terminate_backend(?, 10000) THEN 1 ELSE 0 END", {{pid}})
          .at(0)
          .ToInt32(),
      1);
  ASSERT_TRUE(session_->Healthy());
  // The first failure may be the server's notice of the end (57P01) or the
  // connection's loss (08xxx): either must do.
  const std::optional<DatabaseError> error = FailureOf([&] { FirstRow(*session_, "SELECT 1"); });
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->SqlState() == "57P01" || error->SqlState().starts_with("08"))
      << error->SqlState();
  EXPECT_FALSE(session_->Healthy());
  EXPECT_FALSE(session_->StillConnected());
}

FASTATUS_INSTANTIATE_FOR_ENGINES(ProviderContractTest);

}  // namespace
}  // namespace fa
