// Reading usage statuses on every engine.
#include "status/StatusInfo.h"

#include <gtest/gtest.h>

#include <functional>

#include "TestDatabases.h"
#include "ado/Command.h"
#include "components/DefaultComponents.h"
#include "interfaces/ProgIds.h"
#include "runtime/ComponentRegistry.h"

namespace fa {
namespace {

using test::Engine;

// Walks from the current row to the end and leaves the recordset there, so a second call on the
// same list returns nothing. Codes come back in the order the rows arrive.
std::vector<std::string> Numbers(Recordset& rows) {
  std::vector<std::string> numbers;
  for (; !rows.Eof(); rows.MoveNext()) {
    numbers.push_back(rows.GetFields().Item("FNumber").Value().ToText());
  }
  return numbers;
}

// Seeds eleven rows. FID 0 is found by its id but is absent from the lists, which therefore hold
// at most ten.
class StatusInfoTest : public test::SchemaTest {
 protected:
  void SetUp() override {
    SchemaTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function only, so it has to be
    // tested here before db_ is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // FID 5 is 01; codes hold LIKE and quote characters on purpose.
    db_->Exec(
        "INSERT INTO t_FAStatus (FID, FNumber, FName, FLevel, FParentID, FDetail) VALUES "
        "(0, '00', 'hidden', 1, 0, 1), (5, '01', 'in use', 1, 0, 0), "
        "(6, '01.01', 'a', 2, 5, 0), (7, '01.01.01', 'b', 3, 6, 1), (8, '011', 'c', 1, 0, 1), "
        "(9, '02', 'idle', 1, 0, 1), (10, '0_', 'odd', 1, 0, 0), (11, '0_.1', 'x', 2, 10, 1), "
        "(12, '0%.1', 'y', 1, 0, 1), (13, 'q''t', 'quote', 1, 0, 0), "
        "(14, 'q''t.1', 'z', 2, 13, 1)");
  }
  StatusInfo info_;
};

// Asks for lists without a sort. A parent of 0 or below gives the whole list, and only 1 for
// include_parent adds the parent itself: 2 acts like 0. For parent 5 (01), 011 stays out although
// it begins with the same characters, because no dot follows them.
TEST_P(StatusInfoTest, ListsFollowParentAndIncludeParent) {
  const struct {
    std::int32_t parent;
    std::int32_t include_parent;
    std::vector<std::string> expected;
  } cases[] = {
      {0, 1, {"01", "01.01", "01.01.01", "011", "02", "0%.1", "0_", "0_.1", "q't", "q't.1"}},
      {-3, 0, {"01", "01.01", "01.01.01", "011", "02", "0%.1", "0_", "0_.1", "q't", "q't.1"}},
      {5, 1, {"01", "01.01", "01.01.01"}},
      {5, 0, {"01.01", "01.01.01"}},
      {5, 2, {"01.01", "01.01.01"}},
      {10, 1, {"0_", "0_.1"}},  // "_" is no pattern: 011 and 01.x stay out
      {13, 0, {"q't.1"}},
      {99, 1, {}},  // no such parent: nothing beneath ".", no error
  };
  for (const auto& c : cases) {
    auto rows = info_.GetList(db_->Descriptor(), 0, c.parent, "", c.include_parent);
    std::vector<std::string> numbers = Numbers(*rows);
    // No sort was requested, so both sides are put in the same order and only the set of codes is
    // compared.
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::string> expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(numbers, expected) << "parent " << c.parent << " include " << c.include_parent;
  }
}

// Options 0 and 1 give three columns, while the other values tried, including the negative one,
// give eight.
TEST_P(StatusInfoTest, OptionsChooseTheColumns) {
  for (const std::int32_t options : {0, 1, 2, -1}) {
    auto rows = info_.GetList(db_->Descriptor(), options);
    EXPECT_EQ(rows->GetFields().Count(), options == 0 || options == 1 ? 3u : 8u) << options;
    EXPECT_TRUE(rows->GetFields().Find("FName").has_value());
  }
}

// Column names match in any letter case, with blanks around them allowed. In the second list the
// levels 3, 2, 1 already decide the order, so FNumber never has to break a tie.
TEST_P(StatusInfoTest, SortIsColumnsOnly) {
  auto rows = info_.GetList(db_->Descriptor(), 0, 5, "FNumber DESC");
  EXPECT_EQ(Numbers(*rows), (std::vector<std::string>{"01.01.01", "01.01", "01"}));
  auto by_two = info_.GetList(db_->Descriptor(), 0, 5, " flevel desc , FNumber ");
  EXPECT_EQ(Numbers(*by_two), (std::vector<std::string>{"01.01.01", "01.01", "01"}));
  // Each text must be refused as a whole: a second statement, an unknown column, a repeated
  // direction, a column position and an empty item.
  for (const char* bad : {"FName; DROP TABLE t_FAStatus", "FNope", "FName DESC DESC", "1", ","}) {
    try {
      (void)info_.GetList(db_->Descriptor(), 0, 0, bad);
      ADD_FAILURE() << bad;
    } catch (const ComError& error) {
      EXPECT_EQ(error.Number(), 5) << bad;
      EXPECT_EQ(error.Source(), "OrvFa.StatusInfo.GetList") << bad;
    }
  }
  // All eleven seeded rows, FID 0 among them, are still there after the refused sorts.
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM t_FAStatus"), "11");
}

TEST_P(StatusInfoTest, ServerSideListFetchesAsItMoves) {
  auto rows = info_.GetList(db_->Descriptor(), 0, 5, "", 1, 2);
  // ADO reports -1 when a cursor cannot tell its row count; the rows are then counted out by
  // walking them.
  EXPECT_EQ(rows->RecordCount(), -1);
  EXPECT_EQ(Numbers(*rows), (std::vector<std::string>{"01", "01.01", "01.01.01"}));
}

TEST_P(StatusInfoTest, DetailsAndTheirNotFoundMessages) {
  auto detail = info_.GetDetail(db_->Descriptor(), 7);
  EXPECT_EQ(detail->Value("FNumber"), Variant("01.01.01"));
  EXPECT_EQ(detail->Value("fparentid").ToInt32(), 6);
  EXPECT_EQ(info_.GetDetail(db_->Descriptor(), 0)->Value("FName"), Variant("hidden"));
  EXPECT_EQ(info_.GetDetailByNumber(db_->Descriptor(), "q't")->Value("FID").ToInt32(), 13);

  // Texts are compared exactly. The CHS message by ID ends in a full-width exclamation mark, the
  // one by number in an ASCII one, so the two must not be unified.
  const struct {
    bool by_number;
    const char* language;
    const char* expected;
    const char* source;
  } cases[] = {
      {false, "CHS", "ID=99的使用状态没有找到！", "OrvFa.StatusInfo.GetDetail"},
      {false, "EN", "ID=99 usage status not found!", "OrvFa.StatusInfo.GetDetail"},
      {true, "CHS", "编码为'09'的使用状态没有找到!", "OrvFa.StatusInfo.GetDetailByNumber"},
      {true, "EN", "The usage status numbered '09' was not found!",
       "OrvFa.StatusInfo.GetDetailByNumber"},
  };
  for (const auto& c : cases) {
    try {
      if (c.by_number) {
        (void)info_.GetDetailByNumber(db_->Descriptor(c.language), "09");
      } else {
        (void)info_.GetDetail(db_->Descriptor(c.language), 99);
      }
      ADD_FAILURE() << c.expected;
    } catch (const ComError& error) {
      EXPECT_EQ(error.Number(), 5);
      EXPECT_EQ(error.Source(), c.source);
      EXPECT_EQ(error.Description(), c.expected);
    }
  }
}

TEST_P(StatusInfoTest, DetailsDropLineBreaksListsKeepThem) {
  auto command = Command::Create();
  command->SetActiveConnection(db_->Open());
  // The name goes in as a parameter, which carries the carriage return and line feed without any
  // SQL quoting.
  command->SetCommandText("UPDATE t_FAStatus SET FName = ? WHERE FID = 9");
  command->GetParameters().Append(
      Command::CreateParameter("", 200, 1, 80, Variant("two\r\nlines")));
  std::int64_t affected = 0;
  command->Execute(&affected);
  EXPECT_EQ(info_.GetDetail(db_->Descriptor(), 9)->Value("FName"), Variant("twolines"));
  EXPECT_EQ(info_.GetDetailByNumber(db_->Descriptor(), "02")->Value("FName"), Variant("twolines"));
  auto rows = info_.GetList(db_->Descriptor(), 0, 0, "FID DESC");
  while (!rows->Eof() && rows->GetFields().Item("FID").Value().ToInt32() != 9) rows->MoveNext();
  // The loop also stops at the end of the list, where there is no current row to read a field
  // from.
  ASSERT_FALSE(rows->Eof());
  EXPECT_EQ(rows->GetFields().Item("FName").Value(), Variant("two\r\nlines"));
}

TEST_P(StatusInfoTest, NullColumnsStayNull) {
  // The INSERT in SetUp leaves FShortNumber out, so the column is null and must not come back as
  // an empty text.
  EXPECT_TRUE(info_.GetDetail(db_->Descriptor(), 5)->Value("FShortNumber").IsNull());
}

TEST_P(StatusInfoTest, RefusedWithoutTheReadRight) {
  // Without a WHERE clause this changes every entry, so no other one can still grant reading. FID
  // 5 exists, so the refusal cannot be a not-found error.
  db_->Exec("UPDATE t_AccessRight SET FRights = 65536");
  EXPECT_THROW((void)info_.GetList(db_->Descriptor()), ComError);
  try {
    (void)info_.GetDetail(db_->Descriptor(), 5);
    FAIL();
  } catch (const ComError& error) {
    EXPECT_EQ(error.Number(), kErrAccessDenied);
    EXPECT_EQ(error.Source(), "OrvFa.StatusInfo.GetDetail");
  }
}

// The access check goes out with the read (in one exchange on
// PostgreSQL): a missing right still comes before the read's own failure
// and before its "not found", and a read that the database fails leaves the
// next call sound.
TEST_P(StatusInfoTest, MissingReadRightComesBeforeTheReadsOwnErrors) {
  const std::string dsn = db_->Descriptor();
  const auto error_of = [](const std::function<void()>& read) {
    try {
      read();
      return 0;
    } catch (const ComError& error) {
      return error.Number();
    }
  };
  using Read = std::function<void()>;
  const auto detail = [&](std::int32_t id) -> Read {
    return [&, id] { (void)info_.GetDetail(dsn, id); };
  };
  const Read list = [&] { (void)info_.GetList(dsn, 0, 0, {}, 1, 3); };
  const std::string rights = db_->Scalar("SELECT FRights FROM t_AccessRight");

  db_->Exec("ALTER TABLE t_FAStatus RENAME TO t_FAStatusAway");
  for (const Read& read : {detail(5), list}) {
    const std::int32_t failure = error_of(read);
    EXPECT_NE(failure, 0);
    EXPECT_NE(failure, kErrAccessDenied);
  }
  db_->Exec("UPDATE t_AccessRight SET FRights = 65536");
  EXPECT_EQ(error_of(detail(5)), kErrAccessDenied);
  EXPECT_EQ(error_of(list), kErrAccessDenied);
  db_->Exec("ALTER TABLE t_FAStatusAway RENAME TO t_FAStatus");
  EXPECT_EQ(error_of(detail(99)), kErrAccessDenied);

  db_->Exec("UPDATE t_AccessRight SET FRights = " + rights);
  EXPECT_EQ(error_of(detail(99)), 5);
  EXPECT_EQ(info_.GetDetail(dsn, 7)->Value("FNumber"), Variant("01.01.01"));
  EXPECT_EQ(Numbers(*info_.GetList(dsn, 0, 0, {}, 1, 3)).size(), 10u);
}

FASTATUS_INSTANTIATE_FOR_ENGINES(StatusInfoTest);

}  // namespace
}  // namespace fa
