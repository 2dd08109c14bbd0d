// The preview of a change on every engine: it lists exactly the rows the
// real call changes, leaves the tables and the log as they were, and refuses
// as the real call does.
#include "usecases/ChangePreview.h"

#include <gtest/gtest.h>

#include <map>

#include "TestDatabases.h"
#include "status/StatusUpdate.h"

namespace fa {
namespace {

// Every row of t_FAStatus as text, by FID: what the preview must leave alone.
std::map<std::int32_t, std::string> Snapshot(const test::TestDatabase& db) {
  std::map<std::int32_t, std::string> rows;
  for (const auto& [id, row] : test::StatusRows(db)) {
    rows[id] = row.number + "|" + row.name + "|" + std::to_string(row.level) + "|" +
               std::to_string(row.parent) + "|" + std::to_string(row.detail);
  }
  return rows;
}

class ChangePreviewTest : public test::SchemaTest {
 protected:
  std::int32_t Add(const std::string& number) {
    return StatusUpdate().Create(db_->Descriptor(), *test::StatusProperties(number, "n"));
  }
  std::string Count(const std::string& table) const {
    return db_->Scalar("SELECT COUNT(*) FROM " + table);
  }
};

TEST_P(ChangePreviewTest, ListsWhatTheRealCallChangesAndWritesNothing) {
  std::map<std::string, std::int32_t> id;
  for (const char* code : {"01", "01.05", "01.05.01", "01.05.02", "02", "03"}) id[code] = Add(code);
  const std::int32_t moved = id["01.05"];
  const auto before = Snapshot(*db_);
  const std::string logs = Count("t_OperationLog");
  const auto prop = test::StatusProperties("02.07", "moved");

  const std::vector<RowChange> preview = ChangePreview::Update(db_->Descriptor(), moved, *prop);
  EXPECT_EQ(Snapshot(*db_), before);
  EXPECT_EQ(Count("t_OperationLog"), logs);

  StatusUpdate().Update(db_->Descriptor(), moved, *prop);
  const auto after = Snapshot(*db_);
  std::map<std::int32_t, bool> changed;
  for (const auto& [row_id, row] : after) {
    if (row != before.at(row_id)) changed[row_id] = true;
  }
  std::map<std::int32_t, bool> previewed;
  std::string order;
  for (const RowChange& change : preview) {
    previewed[change.id] = true;
    order += change.number + " ";
    EXPECT_EQ(change.number, test::StatusRows(*db_).at(change.id).number);
  }
  // 01.05 and its two children move, 01 becomes a leaf, 02 a parent.
  EXPECT_EQ(previewed, changed);
  EXPECT_EQ(order, "01 02 02.07 02.07.01 02.07.02 ");
  const RowChange& node = preview[2];
  ASSERT_EQ(node.id, moved);
  std::map<std::string, std::string> columns;
  for (std::size_t i = 0; i < node.before.size(); ++i) {
    columns[node.before[i].first] =
        node.before[i].second.ToText() + ">" + node.after[i].second.ToText();
  }
  EXPECT_EQ(columns.at("FNumber"), "01.05>02.07");
  EXPECT_EQ(columns.at("FName"), "n>moved");
  EXPECT_EQ(columns.at("FParentID"), std::to_string(id["01"]) + ">" + std::to_string(id["02"]));
  EXPECT_EQ(columns.at("FShortNumber"), "05>07");
  EXPECT_EQ(columns.count("FLevel"), 0u) << "the level stays 2";
}

TEST_P(ChangePreviewTest, RefusesAsTheRealCallDoes) {
  Add("01");
  const std::int32_t id = Add("01.05");
  Add("02");
  const auto before = Snapshot(*db_);
  const auto prop = test::StatusProperties("02", "x");
  try {
    ChangePreview::Update(db_->Descriptor(), id, *prop);
    FAIL() << "a code that exists must be refused";
  } catch (const ComError& error) {
    EXPECT_EQ(error.Number(), 5);
    EXPECT_EQ(error.Source(), "OrvFa.StatusUpdate.Update");
    EXPECT_EQ(error.Description(), "编码为'02'的使用状态已经存在!");
  }
  EXPECT_EQ(Snapshot(*db_), before);
  // The next real call goes through: nothing was left open.
  StatusUpdate().Update(db_->Descriptor(), id, *test::StatusProperties("01.05", "renamed"));
  EXPECT_EQ(test::StatusRows(*db_).at(id).name, "renamed");
}

FASTATUS_INSTANTIATE_FOR_ENGINES(ChangePreviewTest);

}  // namespace
}  // namespace fa
