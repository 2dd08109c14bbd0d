// The ADO layer on every engine: recordsets both ways, commands with
// parameters, errors recorded on the connection.
#include <gtest/gtest.h>

#include <functional>

#include "TestDatabases.h"
#include "ado/AdoConstants.h"
#include "ado/Command.h"
#include "ado/CompactRows.h"
#include "ado/Recordset.h"
#include "ado/RowChunkPool.h"
#include "ado/RowStore.h"
#include "ado/VariantRowStore.h"

namespace fa {
namespace {

using test::Engine;
using test::TestDatabase;

// Gives a test its own database on the engine under test, holding three rows. The codes sort in
// the same order as the FIDs, so a query ordered by FNumber reads 1, 2, 3, and row 2 supplies the
// null name that several tests look for.
class AdoTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    FASTATUS_SKIP_IF_UNAVAILABLE(GetParam());
    db_ = std::make_unique<TestDatabase>(GetParam());
    db_->Exec(
        "CREATE TABLE t_Item (FID INTEGER PRIMARY KEY, FNumber VARCHAR(80) NOT NULL, "
        "FName VARCHAR(80))");
    // The failure test needs this index: it makes a second '01' a constraint violation even when
    // the FID is new.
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
    // The client cursor has fetched the whole list and can count it. The server cursor reports -1,
    // ADO's value for a count that is not known.
    EXPECT_EQ(rows->RecordCount(), location == ado::adUseClient ? 3 : -1);
    EXPECT_FALSE(rows->Bof());
    std::vector<std::string> numbers;
    for (; !rows->Eof(); rows->MoveNext()) {
      // The lower-case name is deliberate: the column was selected as FNumber, and a field must be
      // found whatever the case, since PostgreSQL folds unquoted names.
      numbers.push_back(rows->GetFields().Item("fnumber").Value().ToText());
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"01", "02", "03"})) << location;
    // The loop has ended past the last row, where reading a value must raise rather than return
    // the last one seen.
    EXPECT_THROW((void)rows->GetFields().Item("FNumber").Value(), ComError) << "no current row";
  }
}

// A value read from a field is the caller's: it stays as read when the
// recordset moves to a row holding another value, or another type, and
// when it closes, on every engine and either cursor.
TEST_P(AdoTest, FieldValuesStayAsReadWhenTheRecordsetMovesOn) {
  for (const std::int32_t location : {ado::adUseClient, ado::adUseServer}) {
    auto rows = Recordset::Create();
    rows->SetCursorLocation(location);
    rows->Open("SELECT FNumber, FName FROM t_Item ORDER BY FNumber", db_->Open());
    // Both values are taken on the first row and compared after two moves and Close, when the
    // recordset has no row left to lend them from.
    const Variant& number = rows->GetFields().Item("FNumber").Value();
    const Variant& name = rows->GetFields().Item("FName").Value();
    rows->MoveNext();  // '02', and a null name
    EXPECT_TRUE(rows->GetFields().Item("FName").Value().IsNull());
    rows->MoveNext();
    rows->Close();
    EXPECT_EQ(number.ToText(), "01") << location;
    EXPECT_EQ(name.ToText(), "in use") << location;
  }
}

// Rows span several storage chunks, and storage given back by one list is
// taken by the next with none of its old values.
TEST_P(AdoTest, LongClientListsReadBackWhole) {
  // Opens a client-side list of the numbers 1 to count, with the columns the caller names. For
  // count 3 the recursion starts at 1, adds 2 and 3, and stops because 3 < 3 is false.
  const auto list = [&](const char* columns, std::int64_t count) {
    auto rows = Recordset::Create();
    rows->SetCursorLocation(ado::adUseClient);
    rows->Open("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(count) + ") SELECT " + columns + " FROM n ORDER BY i",
               db_->Open());
    return rows;
  };
  // The lengths shrink from pass to pass, so a later list can take storage that held more rows
  // before. Both lists of a pass live until its end, so what they give back can serve the next
  // pass but not each other.
  for (const std::int64_t count : {std::int64_t{2500}, std::int64_t{1024}, std::int64_t{3}}) {
    const auto wide = list("i, 'a row of some length, number ' || i, i * 2", count);
    ASSERT_EQ(wide->RecordCount(), count);
    std::int64_t expected = 1;
    for (; !wide->Eof(); wide->MoveNext(), ++expected) {
      const std::span<const Variant> row = wide->CurrentRow();
      ASSERT_EQ(row.size(), 3u);
      ASSERT_EQ(row[0].ToInt64(), expected);
      ASSERT_EQ(row[1].ToText(), "a row of some length, number " + std::to_string(expected));
      ASSERT_EQ(row[2].ToInt64(), expected * 2);
    }
    // The counter starts at 1 and grows once per row, so three rows leave it at 4. This catches a
    // list that ends early, which the checks inside the loop cannot see.
    EXPECT_EQ(expected, count + 1);
    const auto narrow = list("i", count);
    ASSERT_EQ(narrow->RecordCount(), count);
    for (expected = 1; !narrow->Eof(); narrow->MoveNext(), ++expected) {
      ASSERT_EQ(narrow->CurrentRow().size(), 1u);
      ASSERT_EQ(narrow->CurrentRow()[0].ToInt64(), expected);
    }
  }
}

// A client-side recordset hands over every value as the server-side one
// reads it, whatever each row holds, and a row read again is unchanged.
TEST_P(AdoTest, ClientRowsHoldTheValuesServerRowsRead) {
  // Columns c and d switch between null and a value from row to row, and b goes from short to long
  // to empty, so a value left over from the previous row would show up as a difference.
  const std::string query =
      "SELECT 1 AS a, 'short' AS b, NULL AS c, 2.5 AS d "
      "UNION ALL SELECT 2, 'a text longer than any short string buffer', 'x', NULL "
      "UNION ALL SELECT 3, '', NULL, -7.25 ORDER BY a";
  const auto read = [&](std::int32_t location) {
    auto rows = Recordset::Create();
    rows->SetCursorLocation(location);
    rows->Open(query, db_->Open());
    std::vector<std::vector<Variant>> all;
    for (; !rows->Eof(); rows->MoveNext()) {
      // The row is copied because CurrentRow gives a view of the recordset's data, and the loop
      // moves on. The comparison that follows asks for the same row a second time.
      all.emplace_back(rows->CurrentRow().begin(), rows->CurrentRow().end());
      EXPECT_EQ(std::vector<Variant>(rows->CurrentRow().begin(), rows->CurrentRow().end()),
                all.back());
    }
    return all;
  };
  const auto client = read(ado::adUseClient);
  ASSERT_EQ(client.size(), 3u);
  // The server-side read serves as the reference, so the two cursors must agree on the type as
  // well as the content that Variant's comparison looks at.
  EXPECT_EQ(client, read(ado::adUseServer));
  EXPECT_TRUE(client[0][2].IsNull());
  EXPECT_EQ(client[1][1].ToText(), "a text longer than any short string buffer");
  EXPECT_EQ(client[2][1].ToText(), "");
}

TEST(CompactRowsTest, KeepsEveryKindOfValue) {
  // The values sit at the edges of their kinds: 200 does not fit a signed byte, 1 << 40 needs more
  // than 32 bits, and the empty variant, the null and the empty text must stay three different
  // things.
  const std::vector<Variant> first{
      Variant(),
      Variant::MakeNull(),
      Variant(std::int16_t{-12}),
      Variant(std::uint8_t{200}),
      Variant(true),
      Variant(false),
      Variant(std::int32_t{-2000000000}),
      Variant(std::int64_t{1} << 40),
      Variant(-0.125),
      Variant("文字 and more than sixteen bytes"),
      Variant(""),
      Variant(Currency{123456}),
      Variant(ByteArray{1, 2, 3}),
      Variant(2.5f),
  };
  // The same columns the other way round: each cell changes kind.
  const std::vector<Variant> second(first.rbegin(), first.rend());
  CompactRows rows;
  for (const auto* row : {&first, &second}) {
    rows.BeginRow();
    for (const Variant& value : *row) rows.Add(value);
  }
  ASSERT_EQ(rows.RowCount(), 2u);
  // One vector receives every read, so Read has to replace what the previous row left there. The
  // order 0, 1, 1, 0 covers a repeated read and a step back.
  std::vector<Variant> built;
  for (const std::size_t row : {0, 1, 1, 0}) {
    rows.Read(row, first.size(), built);
    EXPECT_EQ(built, row == 0 ? first : second) << row;
  }
  rows.Clear();
  EXPECT_EQ(rows.RowCount(), 0u);
}

TEST(RowChunkPoolTest, KeepsStorageUpToItsBound) {
  // The pool is shared by the whole process, so it is drained first, one chunk per Take, and again
  // at the end. Otherwise chunks kept from elsewhere would count in KeptBytes.
  RowChunkPool& pool = RowChunkPool::Instance();
  while (pool.KeptBytes() > 0) (void)pool.Take(0);
  std::vector<Variant> chunk = pool.Take(1000);
  chunk.emplace_back(std::string(100, 'x'));
  // Remembered before the move: moving a vector hands over its buffer, so the same address must
  // come back from a later Take.
  const Variant* const storage = chunk.data();
  pool.Give(std::move(chunk));
  EXPECT_EQ(pool.KeptBytes(), 1000 * sizeof(Variant));
  // A request for 10 is served by the chunk of 1000, which comes back empty and takes its full
  // size off the kept bytes.
  const std::vector<Variant> again = pool.Take(10);
  EXPECT_TRUE(again.empty());
  EXPECT_EQ(again.data(), storage) << "the kept storage is handed out again";
  EXPECT_EQ(pool.KeptBytes(), 0u);

  // The division rounds down, so big falls short of the bound by less than one Variant and two
  // more must exceed it. With a bound of 100 and a Variant of 24 bytes, big takes 4 × 24 = 96, and
  // 96 + 48 is over.
  std::vector<Variant> big = pool.Take(RowChunkPool::kMaxKeptBytes / sizeof(Variant));
  std::vector<Variant> small = pool.Take(2);
  const std::size_t big_bytes = big.capacity() * sizeof(Variant);
  ASSERT_GT(big_bytes + 2 * sizeof(Variant), RowChunkPool::kMaxKeptBytes);
  // The order matters: big fills the bound first, so small is the chunk that must be turned away.
  pool.Give(std::move(big));
  pool.Give(std::move(small));
  EXPECT_EQ(pool.KeptBytes(), big_bytes) << "nothing kept beyond the bound";
  while (pool.KeptBytes() > 0) (void)pool.Take(0);
}

// Whichever store a cursor gets, and the store of values that takes any
// cursor's rows, hand back each row as the cursor read it, in any order,
// on either side of a chunk's end.
TEST_P(AdoTest, RowStoresHandBackTheRowsTheCursorRead) {
  const std::string query =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
      "SELECT i, 'number ' || i FROM n ORDER BY i";
  const std::string& connect_string = db_->ConnectString();
  const std::unique_ptr<Session> session =
      Provider::ForConnectString(connect_string).Open(connect_string);
  std::vector<std::vector<Variant>> read;
  {
    const std::unique_ptr<Cursor> cursor = session->Query(query, {});
    // Fetch refills the same vector and returns false at the end, so each row is copied into the
    // reference list. The enclosing block destroys this cursor before the session runs the query
    // again.
    for (std::vector<Variant> row; cursor->Fetch(row);) read.push_back(row);
  }
  ASSERT_EQ(read.size(), 1500u);
  // Runs the query afresh, lets store_for choose a store for the cursor, and appends until nothing
  // is left. The cursor is gone when the store is returned, so the rows must live in the store
  // itself.
  const auto fill = [&](const std::function<std::unique_ptr<RowStore>(const Cursor&)>& store_for) {
    const std::unique_ptr<Cursor> cursor = session->Query(query, {});
    std::unique_ptr<RowStore> store = store_for(*cursor);
    while (store->AppendFrom(*cursor)) {
    }
    return store;
  };
  const std::unique_ptr<RowStore> stores[] = {
      fill([](const Cursor& cursor) { return RowStore::For(cursor); }),
      fill([](const Cursor&) { return std::make_unique<VariantRowStore>(2); }),
  };
  for (const auto& store : stores) {
    ASSERT_EQ(store->RowCount(), read.size());
    // Row numbers start at 0, so 1499 is the last of 1500. The jumps back to 1024 and 3 show that
    // a row can be read again after others.
    for (const std::size_t row : {0, 1023, 1024, 1499, 1024, 3}) {
      const std::span<const Variant> values = store->Row(row);
      EXPECT_EQ(std::vector<Variant>(values.begin(), values.end()), read[row]) << row;
    }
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
  // The conditions pick row 1 by its code and row 3 by its FID, hence two rows affected. The
  // parameters have empty names, so their order in the list alone ties them to the question marks.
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
  // The typed zero asks for the first field by position; a bare 0 could also be taken as a null
  // pointer for a name.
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
    // FID 4 is free, so the code is what collides. SQLSTATE class 23 covers integrity violations
    // on every engine, while the last three characters may differ.
    connection->Execute("INSERT INTO t_Item (FID, FNumber) VALUES (4, '01')");
    FAIL() << "a duplicate code must be refused";
  } catch (const ComError& error) {
    EXPECT_EQ(error.SqlState().substr(0, 2), "23");
  }
  ASSERT_GE(connection->Errors().Count(), 1u);
  EXPECT_EQ(connection->Errors().Item(0).sql_state.substr(0, 2), "23");
  EXPECT_THROW(connection->Execute("SELEC nonsense"), ComError);
  // The first entry now belongs to the syntax error, class 42, and no longer to the refused
  // insert.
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
