// The tree check on every engine: a hand-broken fixture shows each rule, a
// sound tree shows none, and the command reports them with its exit status.
#include "usecases/TreeCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "TestDatabases.h"
#include "status/StatusUpdate.h"

namespace fa {
namespace {

using Finding = std::tuple<std::string, std::string, std::string, std::string>;

// Each finding as (code, rule, stored, expected), values as text ("null").
std::set<Finding> Summary(const std::vector<TreeFinding>& findings) {
  const auto text = [](const Variant& value) {
    return value.IsEmptyOrNull() ? std::string("null") : value.ToText();
  };
  std::set<Finding> summary;
  for (const TreeFinding& finding : findings) {
    summary.emplace(finding.number, finding.rule, text(finding.stored), text(finding.expected));
  }
  return summary;
}

class TreeCheckTest : public test::SchemaTest {
 protected:
  std::int32_t Add(const std::string& number) {
    return StatusUpdate().Create(db_->Descriptor(), *test::StatusProperties(number, "n"));
  }
  void Set(const std::string& assignment, const std::string& number) const {
    db_->Exec("UPDATE t_FAStatus SET " + assignment + " WHERE FNumber = '" + number + "'");
  }
};

TEST_P(TreeCheckTest, SoundTreeHasNoFindings) {
  for (const char* code : {"01", "01.05", "01.05.01", "02"}) Add(code);
  EXPECT_TRUE(TreeCheck::Run(db_->Descriptor()).empty());
}

TEST_P(TreeCheckTest, FindsEachKindOfBreak) {
  for (const char* code : {"01", "01.05", "01.05.01", "02", "03", "04", "04.01", "05"}) Add(code);
  const auto rows = test::StatusRows(*db_);
  std::map<std::string, std::int32_t> id;
  for (const auto& [fid, row] : rows) id[row.number] = fid;
  const auto text = [](std::int32_t value) { return std::to_string(value); };
  // A second "02" needs the unique index on codes gone, as in a database
  // filled by hand.
  db_->Exec(db_->IsPostgres() ? "DROP INDEX ix_fastatus_fnumber"
                              : "DROP INDEX ix_FAStatus_FNumber");
  Set("FParentID = " + text(id["02"]), "01.05");  // parent-id
  Set("FLevel = 7", "02");                        // level
  Set("FDetail = 0", "03");                       // leaf: nothing beneath
  Set("FShortNumber = 'zz'", "01");               // short-code
  db_->Exec(
      "INSERT INTO t_FAStatus (FNumber, FName, FLevel, FParentID, FDetail, FShortNumber) "
      "VALUES ('09.01', 'orphan', 2, 0, 1, '01'), ('02', 'twin', 1, 0, 1, '02')");
  // 04 and 04.01 name each other as parent.
  Set("FParentID = " + text(id["04.01"]), "04");

  const std::vector<TreeFinding> findings = TreeCheck::Run(db_->Descriptor());
  const auto summary = Summary(findings);
  const std::set<Finding> expected = {
      {"01", "short-code", "zz", "01"},
      {"01.05", "parent-id", text(id["02"]), text(id["01"])},
      {"02", "level", "7", "1"},
      {"02", "duplicate", "2", "1"},
      {"03", "leaf", "0", "1"},
      {"04", "parent-id", text(id["04.01"]), "0"},
      {"04", "cycle", text(id["04.01"]), "null"},
      {"04.01", "cycle", text(id["04"]), "null"},
      {"09.01", "parent-missing", "09", "null"},
  };
  for (const Finding& finding : expected) {
    EXPECT_TRUE(summary.count(finding)) << std::get<0>(finding) << " " << std::get<1>(finding);
  }
  // Both rows coded "02" are named, and nothing else is reported.
  EXPECT_EQ(std::count_if(findings.begin(), findings.end(),
                          [](const TreeFinding& finding) { return finding.rule == "duplicate"; }),
            2);
  EXPECT_EQ(summary, expected);
}

TEST_P(TreeCheckTest, NeedsTheRightToRead) {
  Add("01");
  db_->Exec("DELETE FROM t_AccessRight");
  try {
    TreeCheck::Run(db_->Descriptor());
    FAIL() << "a user without the right to read must be refused";
  } catch (const ComError& error) {
    EXPECT_EQ(error.Number(), kErrAccessDenied);
  }
}

FASTATUS_INSTANTIATE_FOR_ENGINES(TreeCheckTest);

TEST(TreeCheck, ExaminesRowsAlreadyRead) {
  // Findings come in code order, then FID, then rule, whatever the order of
  // the rows.
  const std::vector<TreeRow> rows = {
      {2, "01.01", 3, 1, 1, "01"},
      {1, "01", 1, 0, 1, std::nullopt},
  };
  const std::vector<TreeFinding> findings = TreeCheck::Examine(rows);
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].rule, "leaf");
  EXPECT_EQ(findings[1].rule, "short-code");
  EXPECT_TRUE(findings[1].stored.IsNull());
  EXPECT_EQ(findings[2].number, "01.01");
  EXPECT_EQ(findings[2].rule, "level");
}

}  // namespace
}  // namespace fa
