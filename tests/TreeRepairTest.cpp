// The tree repair on every engine: it mends what the codes decide, lists
// exactly what it wrote, leaves what needs a person, and a dry run writes
// nothing.
#include "usecases/TreeRepair.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "TestDatabases.h"
#include "status/StatusUpdate.h"
#include "usecases/StatusHistory.h"

namespace fa {
namespace {

// Every row of t_FAStatus as text, short code included, by FID.
std::map<std::int32_t, std::string> Snapshot(const test::TestDatabase& db) {
  std::map<std::int32_t, std::string> rows;
  for (const auto& [id, row] : test::StatusRows(db)) {
    rows[id] = row.number + "|" + std::to_string(row.level) + "|" + std::to_string(row.parent) +
               "|" + std::to_string(row.detail) + "|" +
               db.Scalar("SELECT COALESCE(FShortNumber, '(null)') FROM t_FAStatus WHERE FID = " +
                         std::to_string(id));
  }
  return rows;
}

std::set<std::string> Rules(const std::vector<TreeFinding>& findings) {
  std::set<std::string> rules;
  for (const TreeFinding& finding : findings) rules.insert(finding.number + " " + finding.rule);
  return rules;
}

class TreeRepairTest : public test::SchemaTest {
 protected:
  void SetUp() override {
    test::SchemaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* code : {"01", "01.05", "01.05.01", "02", "03", "04", "04.01"}) {
      id_[code] = StatusUpdate().Create(db_->Descriptor(), *test::StatusProperties(code, "n"));
    }
    // A tree edited by hand: every mendable column broken somewhere, a
    // level off by two that its subtree must follow, two rows that name
    // each other as parent, and what only a person can decide: a code
    // whose parent code has no row, and a code held twice.
    db_->Exec(db_->IsPostgres() ? "DROP INDEX ix_fastatus_fnumber"
                                : "DROP INDEX ix_FAStatus_FNumber");
    Set("FParentID = " + Id("02"), "01.05");
    Set("FLevel = 4", "01.05");
    Set("FDetail = 0", "03");
    Set("FDetail = 1", "01");
    Set("FShortNumber = 'zz'", "01");
    Set("FShortNumber = NULL", "02");
    Set("FParentID = " + Id("04.01"), "04");
    Set("FParentID = " + Id("01"), "04.01");
    db_->Exec(
        "INSERT INTO t_FAStatus (FNumber, FName, FLevel, FParentID, FDetail, FShortNumber) "
        "VALUES ('09.01', 'orphan', 5, " +
        Id("03") + ", 0, '01'), ('02', 'twin', 1, 0, 1, '02')");
  }
  std::string Id(const std::string& number) { return std::to_string(id_.at(number)); }
  void Set(const std::string& assignment, const std::string& number) const {
    db_->Exec("UPDATE t_FAStatus SET " + assignment + " WHERE FNumber = '" + number + "'");
  }
  std::string Count(const std::string& table) const {
    return db_->Scalar("SELECT COUNT(*) FROM " + table);
  }
  std::map<std::string, std::int32_t> id_;
};

TEST_P(TreeRepairTest, MendsWhatTheCodesDecideAndListsExactlyWhatItWrote) {
  const auto before = Snapshot(*db_);
  const std::string logs = Count("t_OperationLog");

  const TreeRepairResult result = TreeRepair::Run(db_->Descriptor(), /*dry_run=*/false);

  // Only a person can mend what is left, and the check agrees.
  const std::set<std::string> left = {"02 duplicate", "09.01 parent-missing"};
  EXPECT_EQ(Rules(result.remaining), left);
  EXPECT_EQ(Rules(TreeCheck::Run(db_->Descriptor())), left);
  EXPECT_EQ(std::stoi(Count("t_OperationLog")), std::stoi(logs) + 1);

  const auto after = Snapshot(*db_);
  std::set<std::int32_t> written;
  for (const auto& [row_id, row] : after) {
    if (row != before.at(row_id)) written.insert(row_id);
  }
  std::set<std::int32_t> listed;
  for (const RowChange& change : result.changes) listed.insert(change.id);
  EXPECT_EQ(listed, written);
  // The history holds one repair entry for each row it wrote, all of one
  // change.
  std::set<std::int32_t> in_history;
  std::set<std::int64_t> changes;
  for (const HistoryEntry& entry : StatusHistory::Read(db_->Descriptor(), {})) {
    if (entry.action != "repair") continue;
    in_history.insert(entry.status_id);
    changes.insert(entry.change.value_or(-1));
  }
  EXPECT_EQ(in_history, written);
  EXPECT_EQ(changes.size(), 1u);

  const auto rows = test::StatusRows(*db_);
  EXPECT_EQ(rows.at(id_["01.05"]).parent, id_["01"]);
  EXPECT_EQ(rows.at(id_["01.05"]).level, 2);
  EXPECT_EQ(rows.at(id_["01.05.01"]).level, 3) << "follows its parent's mended level";
  EXPECT_EQ(rows.at(id_["01"]).detail, 0);
  EXPECT_EQ(rows.at(id_["03"]).detail, 1) << "the orphan's stale parent id makes no parent";
  EXPECT_EQ(rows.at(id_["04"]).parent, 0);
  EXPECT_EQ(rows.at(id_["04.01"]).parent, id_["04"]);
  EXPECT_EQ(db_->Scalar("SELECT FShortNumber FROM t_FAStatus WHERE FID = " + Id("01")), "01");
  EXPECT_EQ(db_->Scalar("SELECT FShortNumber FROM t_FAStatus WHERE FID = " + Id("02")), "02");
  // The orphan's parent id and level are left as they are: nothing tells
  // what they should be.
  EXPECT_EQ(db_->Scalar("SELECT FLevel FROM t_FAStatus WHERE FNumber = '09.01'"), "5");

  // A second repair finds nothing more to mend.
  EXPECT_TRUE(TreeRepair::Run(db_->Descriptor(), false).changes.empty());
}

TEST_P(TreeRepairTest, DryRunListsTheSameChangesAndWritesNothing) {
  const auto before = Snapshot(*db_);
  const std::string logs = Count("t_OperationLog");
  const std::string history = Count("t_FAStatusHistory");
  const TreeRepairResult preview = TreeRepair::Run(db_->Descriptor(), /*dry_run=*/true);
  EXPECT_EQ(Snapshot(*db_), before);
  EXPECT_EQ(Count("t_OperationLog"), logs);
  EXPECT_EQ(Count("t_FAStatusHistory"), history);

  const TreeRepairResult done = TreeRepair::Run(db_->Descriptor(), /*dry_run=*/false);
  ASSERT_EQ(preview.changes.size(), done.changes.size());
  for (std::size_t i = 0; i < done.changes.size(); ++i) {
    EXPECT_EQ(preview.changes[i].id, done.changes[i].id);
    EXPECT_EQ(preview.changes[i].after, done.changes[i].after) << done.changes[i].number;
  }
}

TEST_P(TreeRepairTest, NeedsTheRightToModify) {
  const auto before = Snapshot(*db_);
  db_->Exec("DELETE FROM t_AccessRight");
  try {
    TreeRepair::Run(db_->Descriptor(), false);
    FAIL() << "a user without the right to modify must be refused";
  } catch (const ComError& error) {
    EXPECT_EQ(error.Number(), kErrAccessDenied);
    EXPECT_EQ(error.Source(), "OrvFa.TreeRepair.Repair");
  }
  EXPECT_EQ(Snapshot(*db_), before);
}

FASTATUS_INSTANTIATE_FOR_ENGINES(TreeRepairTest);

TEST(TreeRepair, MendedFollowsTheCodes) {
  // Out of order on purpose; FIDs 5 and 2 both hold "01".
  const std::vector<TreeRow> rows = {
      {7, "01.01.01", 9, 0, 0, std::nullopt},  // beneath the mended 01.01
      {5, "01", 3, 4, 1, "x"},                 // the twin with the higher FID
      {3, "01.01", 0, 5, 1, "01"},             // takes the lower twin as parent
      {2, "01", 1, 0, 0, "01"},
      {8, "09.02", 6, 2, 0, "02"},     // parent code held by no row
      {9, "09.02.03", 1, 0, 1, "03"},  // beneath it: level from its stored 6
  };
  const std::vector<TreeRow> mended = TreeRepair::Mended(rows);
  ASSERT_EQ(mended.size(), rows.size());
  struct Expected {
    std::int32_t parent, level, detail;
    std::string short_number;
  };
  const Expected expected[] = {
      {3, 3, 1, "01"}, {0, 1, 0, "01"}, {2, 2, 0, "01"},
      {0, 1, 0, "01"}, {2, 6, 0, "02"}, {8, 7, 1, "03"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].number + " FID " + std::to_string(rows[i].id));
    EXPECT_EQ(mended[i].id, rows[i].id);
    EXPECT_EQ(mended[i].parent_id, expected[i].parent);
    EXPECT_EQ(mended[i].level, expected[i].level);
    EXPECT_EQ(mended[i].detail, expected[i].detail);
    EXPECT_EQ(mended[i].short_number, expected[i].short_number);
  }
  // What the check still finds is what needs a person.
  std::set<std::string> rules;
  for (const TreeFinding& finding : TreeCheck::Examine(mended)) rules.insert(finding.rule);
  EXPECT_EQ(rules, (std::set<std::string>{"duplicate", "parent-missing"}));
}

}  // namespace
}  // namespace fa
