// The ODBC provider against real databases: SQLite through the SQLite3
// ODBC driver, and PostgreSQL through psqlODBC when a server is given in
// FASTATUS_PG_HOST, FASTATUS_PG_PORT, FASTATUS_PG_USER and
// FASTATUS_PG_PASSWORD (scripts/with-postgres.sh starts one).
// GCC 12 warns that a std::variant inside a braced table of cases may be
// used uninitialized; every element is initialized (a known false positive).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "platform/providers/OdbcProvider.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestDatabases.h"

namespace fa {
namespace {

constexpr std::int32_t kAdoIntegrityViolation = static_cast<std::int32_t>(0x80040E2F);
constexpr std::int32_t kAdoErrorsInCommand = static_cast<std::int32_t>(0x80040E14);
constexpr VarType kBytesType = static_cast<VarType>(VT_ARRAY | VT_UI1);

enum class Engine { kSqlite, kPostgres };

std::string EngineName(Engine engine) {
  return engine == Engine::kSqlite ? "SQLite" : "PostgreSQL";
}

using test::Environment;
using test::UniqueName;

// The psqlODBC connection string for `database`; nullopt when no server
// is configured.
std::optional<std::string> PostgresConnectString(const std::string& database) {
  const auto host = Environment("FASTATUS_PG_HOST");
  const auto port = Environment("FASTATUS_PG_PORT");
  const auto user = Environment("FASTATUS_PG_USER");
  const auto password = Environment("FASTATUS_PG_PASSWORD");
  if (!host || !port || !user || !password) return std::nullopt;
  // The ADO provider entry sits in the middle: the provider must drop it.
  return "Driver=PostgreSQL Unicode;Server=" + *host + ";Port=" + *port +
         ";Provider=MSDASQL;Database=" + database + ";UID=" + *user + ";PWD=" + *password +
         ";Protocol=7.4-1";
}

// A database of its own for one test: a temporary SQLite file, or a fresh
// PostgreSQL database; gone again when this object is.
class ScratchDatabase {
 public:
  ScratchDatabase(Engine engine, std::string connect_string, std::string name)
      : engine_(engine), connect_string_(std::move(connect_string)), name_(std::move(name)) {}
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  ~ScratchDatabase() {
    if (engine_ == Engine::kSqlite) {
      std::error_code ignored;
      std::filesystem::remove(name_, ignored);
      std::filesystem::remove(name_ + "-journal", ignored);
      return;
    }
    try {
      OdbcProvider()
          .Open(*PostgresConnectString("postgres"))
          ->Execute("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)", {});
    } catch (const ComError& error) {
      ADD_FAILURE() << "dropping " << name_ << ": " << error.what();
    }
  }

  const std::string& ConnectString() const { return connect_string_; }

 private:
  Engine engine_;
  std::string connect_string_;
  std::string name_;  // the file, or the PostgreSQL database
};

class OdbcProviderTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (GetParam() == Engine::kSqlite) {
      const std::string file =
          (std::filesystem::temp_directory_path() / (UniqueName("fa_odbc_") + ".db")).string();
      database_ = std::make_unique<ScratchDatabase>(
          Engine::kSqlite, "Provider=MSDASQL;Driver=SQLite3;Database=" + file, file);
    } else {
      FASTATUS_SKIP_IF_UNAVAILABLE(test::Engine::kPostgresOdbc);
      const auto admin = PostgresConnectString("postgres");
      ASSERT_TRUE(admin.has_value()) << "FASTATUS_PG_* are set only in part";
      const std::string name = UniqueName("fa_odbc_");
      provider_.Open(*admin)->Execute("CREATE DATABASE " + name + " ENCODING 'UTF8'", {});
      database_ =
          std::make_unique<ScratchDatabase>(Engine::kPostgres, *PostgresConnectString(name), name);
    }
    session_ = provider_.Open(database_->ConnectString());
    const std::string bytes_type = GetParam() == Engine::kSqlite ? "BLOB" : "BYTEA";
    session_->Execute(
        "CREATE TABLE item (id INTEGER PRIMARY KEY, small_value SMALLINT, big_value BIGINT, "
        "real_value DOUBLE PRECISION, text_value VARCHAR(20000), when_value TIMESTAMP, "
        "bytes_value " +
            bytes_type + ", amount NUMERIC(19,4))",
        {});
  }

  void TearDown() override {
    session_.reset();
    database_.reset();
  }

  // The values of the first row of `sql`, or none when it has no row.
  static std::vector<Variant> FirstRow(Session& session, const std::string& sql,
                                       const std::vector<BoundParameter>& params = {}) {
    std::vector<Variant> row;
    session.Query(sql, params)->Fetch(row);
    return row;
  }

  static std::int64_t ItemCount(Session& session) {
    return FirstRow(session, "SELECT COUNT(*) FROM item").at(0).ToInt64();
  }

  OdbcProvider provider_;
  std::unique_ptr<ScratchDatabase> database_;
  std::unique_ptr<Session> session_;
};

TEST_P(OdbcProviderTest, RoundTripsBoundValues) {
  const std::string long_text = [] {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "資產😀";  // past one piece, pairs across its edges
    return text;
  }();
  const ByteArray long_bytes = [] {
    ByteArray bytes(20000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
  }();
  struct Case {
    const char* label;
    const char* column;
    BoundParameter sent;
    Variant expected;
    // The SQLite ODBC driver reads REAL values back through 15-digit text.
    bool exact_through_sqlite_driver = true;
  };
  const std::vector<Case> cases = {
      {"small integer", "small_value", {std::int16_t{-1234}}, std::int16_t{-1234}},
      {"big integer past doubles",
       "big_value",
       {std::int64_t{9007199254740993}},
       std::int64_t{9007199254740993}},
      {"int32 into bigint", "big_value", {std::int32_t{-7}}, std::int64_t{-7}},
      {"null with declared type", "big_value", {Variant::MakeNull(), 20}, Variant::MakeNull()},
      {"empty without declared type", "text_value", {Variant()}, Variant::MakeNull()},
      {"null into timestamp", "when_value", {Variant::MakeNull(), 135}, Variant::MakeNull()},
      {"double", "real_value", {-1234.5625}, -1234.5625},
      {"double needing 17 digits", "real_value", {1.0 / 3.0}, 1.0 / 3.0, false},
      {"Chinese text", "text_value", {"固定資產使用狀況"}, "固定資產使用狀況"},
      {"text with quotes",
       "text_value",
       {"O'Brien said \"hi\"; -- ?"},
       "O'Brien said \"hi\"; -- ?"},
      {"text outside the BMP", "text_value", {"𠀋𩸽 😀"}, "𠀋𩸽 😀"},
      {"empty text", "text_value", {""}, ""},
      {"long text", "text_value", {long_text}, long_text},
      {"date and time", "when_value", {Date{45000.75}}, Date{45000.75}},
      {"date before 1899-12-30", "when_value", {Date{-1.25}}, Date{-1.25}},
      {"bytes",
       "bytes_value",
       {ByteArray{0, 1, 0x7F, 0x80, 0xFF}},
       ByteArray{0, 1, 0x7F, 0x80, 0xFF}},
      {"long bytes", "bytes_value", {long_bytes}, long_bytes},
      {"currency", "amount", {Currency{123456789}}, 12345.6789},
  };
  std::int32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ++id;
    if (GetParam() == Engine::kSqlite && !c.exact_through_sqlite_driver) continue;
    const std::string column = c.column;
    ASSERT_EQ(
        session_->Execute("INSERT INTO item (id, " + column + ") VALUES (?, ?)", {{id}, c.sent}),
        1);
    const std::vector<Variant> row =
        FirstRow(*session_, "SELECT " + column + " FROM item WHERE id = ?", {{id}});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].Type(), c.expected.Type());
    EXPECT_TRUE(row[0] == c.expected) << (row[0].IsText() ? row[0].Text().substr(0, 80) : "");
  }
}

TEST_P(OdbcProviderTest, DescribesColumns) {
  const std::unique_ptr<Cursor> cursor = session_->Query(
      "SELECT id, small_value, big_value, real_value, text_value, when_value, bytes_value, "
      "amount FROM item",
      {});
  const std::vector<ColumnInfo> expected = {
      {"id", VT_I4},
      {"small_value", VT_I2},
      {"big_value", VT_I8},
      {"real_value", VT_R8},
      {"text_value", VT_BSTR},
      {"when_value", VT_DATE},
      {"bytes_value", kBytesType},
      {"amount", VT_R8},
  };
  ASSERT_EQ(cursor->Columns().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(cursor->Columns()[i].name, expected[i].name) << "column " << i;
    EXPECT_EQ(cursor->Columns()[i].type, expected[i].type) << expected[i].name;
  }
  std::vector<Variant> row;
  EXPECT_FALSE(cursor->Fetch(row));

  const std::unique_ptr<Cursor> without_rows =
      session_->Query("UPDATE item SET small_value = 1", {});
  EXPECT_TRUE(without_rows->Columns().empty());
  EXPECT_FALSE(without_rows->Fetch(row));
}

TEST_P(OdbcProviderTest, CountsRowsChanged) {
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
  EXPECT_EQ(ItemCount(*session_), 2);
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

TEST_P(OdbcProviderTest, CommitKeepsWorkAndRollbackDiscardsIt) {
  const std::unique_ptr<Session> observer = provider_.Open(database_->ConnectString());
  const std::string insert = "INSERT INTO item (id) VALUES (?)";

  session_->Begin(true);
  EXPECT_TRUE(session_->InTransaction());
  session_->Execute(insert, {{std::int32_t{1}}});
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
}

TEST_P(OdbcProviderTest, ReportsErrorsWithTheirSqlState) {
  session_->Execute("INSERT INTO item (id) VALUES (1)", {});
  struct Case {
    const char* sql;
    const char* sql_state_class;
    std::int32_t number;
  };
  const Case cases[] = {
      {"INSERT INTO item (id) VALUES (1)", "23", kAdoIntegrityViolation},
      {"SELEC id FROM item", "42", kAdoErrorsInCommand},
      {"SELECT id FROM no_such_table", "42", kAdoErrorsInCommand},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      session_->Execute(c.sql, {});
      ADD_FAILURE() << "no error raised";
    } catch (const DatabaseError& error) {
      ASSERT_FALSE(error.Records().empty());
      const DiagnosticRecord& first = error.Records().front();
      EXPECT_EQ(first.sql_state.substr(0, 2), c.sql_state_class) << first.sql_state;
      EXPECT_EQ(first.number, c.number);
      EXPECT_EQ(first.source, "ODBC provider");
      EXPECT_FALSE(first.description.empty());
      EXPECT_EQ(error.Number(), c.number);
      EXPECT_EQ(error.SqlState(), first.sql_state);
    }
  }
  EXPECT_TRUE(session_->Healthy()) << "a failed statement does not break the connection";
  EXPECT_EQ(ItemCount(*session_), 1);
}

TEST_P(OdbcProviderTest, ReportsProductAndProperties) {
  const bool sqlite = GetParam() == Engine::kSqlite;
  EXPECT_EQ(session_->ProductName(), sqlite ? "SQLite" : "PostgreSQL");
  const std::map<std::string, Variant> properties = session_->Properties();
  auto property = [&](const std::string& name) {
    const auto found = properties.find(name);
    return found == properties.end() ? Variant() : found->second;
  };
  EXPECT_TRUE(property("DBMS Name") == Variant(session_->ProductName()));
  EXPECT_EQ(property("DBMS Version").Type(), VT_BSTR);
  EXPECT_FALSE(property("DBMS Version").Text().empty());
  EXPECT_TRUE(property("Like Escape Clause") == Variant(sqlite ? "N" : "Y"));
  EXPECT_EQ(property("Multiple Results").Type(), VT_I4);
  EXPECT_EQ(property("Integrity Enhancement Facility").Type(), VT_BOOL);
  for (const char* name :
       {"Numeric Functions", "String Functions", "System Functions", "Time/Date Functions"}) {
    EXPECT_EQ(property(name).Type(), VT_I4) << name;
  }
}

TEST_P(OdbcProviderTest, BecomesUnhealthyWhenTheServerEndsTheSession) {
  if (GetParam() != Engine::kPostgres) GTEST_SKIP() << "only a server can end a session";
  const Variant pid = FirstRow(*session_, "SELECT pg_backend_pid()").at(0);
  const std::unique_ptr<Session> admin = provider_.Open(database_->ConnectString());
  FirstRow(*admin, "SELECT pg_terminate_backend(?)", {{pid}});
  ASSERT_TRUE(session_->Healthy());
  // The first failure is the server's notice of the end (57P01), the next
  // the driver's "connection lost" (08S01): either must do.
  EXPECT_THROW(FirstRow(*session_, "SELECT 1"), DatabaseError);
  EXPECT_FALSE(session_->Healthy());
}

INSTANTIATE_TEST_SUITE_P(Engines, OdbcProviderTest,
                         ::testing::Values(Engine::kSqlite, Engine::kPostgres),
                         [](const ::testing::TestParamInfo<Engine>& engine) {
                           return EngineName(engine.param);
                         });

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
    EXPECT_EQ(error.Number(), E_FAIL_CODE);
    EXPECT_NE(error.Description().find("No Such Driver"), std::string::npos) << error.what();
    EXPECT_EQ(error.Source(), "ODBC provider");
  }
}

}  // namespace
}  // namespace fa
