// The writer held against the in-memory model: the model's own rules on a
// small tree, then random call sequences on every engine, compared call by
// call.
#include <gtest/gtest.h>

#include "ModelRun.h"
#include "StatusModel.h"
#include "TestDatabases.h"
#include "values/ErrorNumbers.h"

namespace fa::test {
namespace {

// 01 (id 1) > 01.05 (2) > 01.05.01 (3); 02 (4) with a card; 03 (5).
StatusModel SmallTree() {
  // An Outcome that holds a value is a refusal, so EXPECT_FALSE asserts that the create went
  // through. Parents stand before their children in the list because a create without its parent
  // is refused. The card on id 4 is what makes both a child under 02 and the deletion of 02 fail
  // in the cases below.
  StatusModel model;
  const char* codes[] = {"01", "01.05", "01.05.01", "02", "03"};
  std::int32_t id = 0;
  for (const char* code : codes) EXPECT_FALSE(model.Create(code, "n", 1, ++id)) << code;
  model.AddCard(CardTable::kBalCard, 4);
  return model;
}

TEST(StatusModel, PredictsTheRefusals) {
  // Descriptions are compared character for character, and their punctuation differs: the
  // duplicate code ends in a full-width mark on create but in an ASCII one on update. The two
  // moves of 01 below itself also differ: 01.7 would have the moved row as its direct parent and
  // reports a missing parent, while 01.05.7 has the existing 01.05 as parent and is refused as
  // lying in the row's own subtree.
  const struct {
    const char* call;
    Outcome (*run)(StatusModel&);
    std::int32_t number;
    const char* description;
  } cases[] = {
      {"create 01", [](StatusModel& m) { return m.Create("01", "n", 1, 9); }, 5,
       "编码为'01'的使用状态已经存在！"},
      {"create 04.01", [](StatusModel& m) { return m.Create("04.01", "n", 1, 9); }, 5,
       "编码为'04'的上级使用状态没有找到！"},
      {"create 02.01", [](StatusModel& m) { return m.Create("02.01", "n", 1, 9); }, 5,
       "此使用状态类别在卡片状况表中被使用"},
      {"update 0", [](StatusModel& m) { return m.Update(0, "01", "n", 1); }, 5, "ID=0，ID错误"},
      {"update 77", [](StatusModel& m) { return m.Update(77, "01", "n", 1); }, 5,
       "ID=77的使用状态没有找到!"},
      {"update 01.05 to 03", [](StatusModel& m) { return m.Update(2, "03", "n", 1); }, 5,
       "编码为'03'的使用状态已经存在!"},
      {"update 01 under itself", [](StatusModel& m) { return m.Update(1, "01.7", "n", 1); },
       kErrCodeChange, "01.7的父类没有发现！"},
      {"update 01 under 01.05", [](StatusModel& m) { return m.Update(1, "01.05.7", "n", 1); },
       kErrCodeChange, "01.05.7位于该使用状态的下级，不能作为它的新编码！"},
      {"delete 01", [](StatusModel& m) { return m.Delete(1); }, 5,
       "编码为'01'的使用状态下还有下级使用状态，不能删除！"},
      {"delete 02", [](StatusModel& m) { return m.Delete(4); }, 5,
       "此使用状态类别在卡片状况表中被使用"},
  };
  // Each case gets its own tree, so the order of cases does not matter. The copy of the rows taken
  // before the call shows that a refusal leaves the model untouched.
  for (const auto& c : cases) {
    StatusModel model = SmallTree();
    const ModelRows before = model.Rows();
    const Outcome outcome = c.run(model);
    ASSERT_TRUE(outcome) << c.call;
    EXPECT_EQ(outcome->number, c.number) << c.call;
    EXPECT_EQ(outcome->description, c.description) << c.call;
    EXPECT_EQ(model.Rows(), before) << c.call;
  }
}

// The steps share one model and build on each other. Id 2 goes from 01.05 to 03.05, to 9 and to
// 03.1.9, and its child, id 3, has its code and level rewritten each time while its parent stays
// 2.
TEST(StatusModel, MovesSubtreesAndRepairsFlags) {
  StatusModel model = SmallTree();
  // 01 loses its only child and becomes a detail row again (1), while 03 gains one and stops being
  // one (0). The log text names the code and name from before the change.
  ASSERT_FALSE(model.Update(2, "03.05", "moved", 0));  // same depth
  EXPECT_EQ(model.Rows().at("01").detail, 1);
  EXPECT_EQ(model.Rows().at("03").detail, 0);
  EXPECT_EQ(model.Rows().at("03.05.01").parent, 2);
  EXPECT_EQ(model.LastLogText(), "修改使用状态:01.05-n");
  ASSERT_FALSE(model.Update(2, "9", "moved", 0));  // to the top
  EXPECT_EQ(model.Rows().at("9").parent, 0);
  EXPECT_EQ(model.Rows().at("9.01").level, 2);
  // 03 has no children left after the last move, so 03.1 must be created first to serve as the
  // parent of 03.1.9. The move then takes id 2 from level 1 to 3 and its child from 2 to 4.
  ASSERT_FALSE(model.Create("03.1", "n", 1, 6));
  ASSERT_FALSE(model.Update(2, "03.1.9", "moved", 0));  // two levels deeper
  EXPECT_EQ(model.Rows().at("03.1.9.01").level, 4);
  EXPECT_EQ(model.Rows().at("03.1").detail, 0);
  ASSERT_FALSE(model.Delete(3));
  EXPECT_EQ(model.Rows().at("03.1.9").detail, 1);
  EXPECT_EQ(model.LastLogText(), "删除了使用状态:03.1.9.01-n");
  // The setting blocks only a change of code: the update to 7 is refused, while the one that keeps
  // 03.1.9 and changes just the name and detail values passes.
  model.SetCodeChangeAllowed(false);
  EXPECT_EQ(model.Update(2, "7", "n", 1)->description, "系统不允许修改使用状态编码！");
  EXPECT_FALSE(model.Update(2, "03.1.9", "renamed", 1));
}

class ModelTest : public SchemaTest {};

TEST_P(ModelTest, RandomCallsMatchTheModel) {
  if (IsSkipped() || HasFatalFailure()) return;
  // The engine's value shifts the seed, so each engine runs a different sequence, yet the same one
  // on every run. The minimum counts below therefore hold or fail repeatably, but a change to how
  // calls are generated can shift them.
  const std::uint32_t seed = 20261213 + static_cast<std::uint32_t>(GetParam());
  ModelRun run(*db_, seed);
  const RunSummary summary = run.Run(600);
  ASSERT_FALSE(summary.divergence) << summary.divergence->Report();
  EXPECT_EQ(summary.calls, 600);
  // A run that refuses everything, or never moves a subtree, proves little.
  EXPECT_GT(summary.created, 60);
  EXPECT_GT(summary.moved, 20);
  EXPECT_GT(summary.deleted, 60);
  EXPECT_GT(summary.refused, 60);
  EXPECT_GT(summary.card_changes + summary.setting_changes, 10);
  // The history holds every change: replayed from empty, it gives the table.
  EXPECT_EQ(ReplayHistory(*db_), StoredRows(*db_));
}

TEST_P(ModelTest, AChangeBehindTheWriterIsReported) {
  if (IsSkipped() || HasFatalFailure()) return;
  ModelRun run(*db_, 7);
  ASSERT_FALSE(run.Run(40).divergence);
  // One call renames or removes one row at most, so the others still show it.
  ASSERT_GE(run.Model().Rows().size(), 2u);
  // This bypasses the writer and leaves the model with the old names, so the next comparison must
  // differ even if the call itself has the same outcome on both sides.
  db_->Exec("UPDATE t_FAStatus SET FName = 'changed behind'");
  const auto divergence = run.Step();
  ASSERT_TRUE(divergence);
  // Indexes start at 0: the 40 matching calls were 0 to 39.
  EXPECT_EQ(divergence->call_index, 40);
  EXPECT_NE(divergence->Report().find("seed 7, call 40"), std::string::npos)
      << divergence->Report();
}

FASTATUS_INSTANTIATE_FOR_ENGINES(ModelTest);

}  // namespace
}  // namespace fa::test
