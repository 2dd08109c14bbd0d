// The library as a caller outside it sees it: only the headers of
// include/fastatus/, with values, rows and errors of their own.
#include <fastatus/fastatus.h>
#include <gtest/gtest.h>

#include "TestDatabases.h"

namespace fa {
namespace {

// Runs each test below once per engine, on a database of its own with the schema just installed,
// so that the row counts start from zero.
class PublicApiTest : public ::testing::TestWithParam<test::Engine> {
 protected:
  void SetUp() override {
    // Comes first, so that an engine that is not available skips the test before db_ is built.
    FASTATUS_SKIP_IF_UNAVAILABLE(GetParam());
    db_ = std::make_unique<test::TestDatabase>(GetParam());
    db_->InstallSchema();
    fastatus::RegisterDefaultComponents();
  }
  std::unique_ptr<test::TestDatabase> db_;
};

TEST_P(PublicApiTest, CallsCarryTheCallersValuesBothWays) {
  const fastatus::Statuses statuses(db_->Descriptor());
  const std::int32_t top = statuses.Create({{"FNumber", "01"}, {"FName", "在用"}});
  // No parent is passed: it follows from the code, so 01.02 lands under 01, and its FParentID is
  // compared with top below.
  const std::int32_t child =
      statuses.Create({{"FNumber", "01.02"}, {"FName", "出租"}, {"FWhetherDepr", 0}});

  statuses.Update(child, {{"FName", "经营出租"}});
  const fastatus::Row renamed = statuses.Detail(child);
  EXPECT_EQ(renamed.Get("FNumber"), fastatus::Value("01.02")) << "the code was kept";
  EXPECT_EQ(renamed.Get("fname").ToText(), "经营出租") << "columns in any letter case";
  EXPECT_EQ(renamed.Get("FParentID"), fastatus::Value(top));
  EXPECT_EQ(renamed.Get("FWhetherDepr"), fastatus::Value(0));
  EXPECT_TRUE(renamed.Get("NoSuchColumn").IsNull());

  // A new code moves the row without replacing it: 01.02 becomes 02, and the lookup by 02 must
  // give the same FID.
  statuses.Update(child, {{"FNumber", "02"}});
  EXPECT_EQ(statuses.DetailByNumber("02").Get("FID"), fastatus::Value(child));
  fastatus::ListOptions short_columns;
  short_columns.all_columns = false;
  const std::vector<fastatus::Row> list = statuses.List(short_columns);
  ASSERT_EQ(list.size(), 2u);
  // The list is expected in code order, 01 before 02, so index 1 is the moved row; the size
  // assertion above guards that index.
  EXPECT_EQ(list[1].Get("FNumber").ToText(), "02");
  EXPECT_EQ(list[1].Size(), 3u);

  statuses.Delete(child);
  EXPECT_EQ(statuses.List().size(), 1u);
}

TEST_P(PublicApiTest, RefusalsComeAsTheCallersErrorInTheirLanguage) {
  const fastatus::Statuses statuses(db_->Descriptor());
  try {
    (void)statuses.Detail(42);
    FAIL() << "no status 42";
  } catch (const fastatus::Error& error) {
    EXPECT_EQ(error.Number(), 5);
    EXPECT_EQ(error.Description(), "ID=42的使用状态没有找到！");
    EXPECT_FALSE(error.Source().empty());
  }
  statuses.Create({{"FNumber", "01"}, {"FName", "a"}});
  try {
    statuses.Create({{"FNumber", "01"}, {"FName", "b"}});
    FAIL() << "the code exists";
  } catch (const fastatus::Error& error) {
    EXPECT_EQ(error.Number(), 5);
  }
}

TEST_P(PublicApiTest, AScopeCommitsItsCallsTogetherOrNone) {
  const fastatus::Statuses statuses(db_->Descriptor());
  {
    // Leaving the block without Complete() undoes both creates, although each call succeeded.
    fastatus::TransactionScope scope;
    statuses.Create({{"FNumber", "01"}, {"FName", "a"}});
    statuses.Create({{"FNumber", "01.01"}, {"FName", "b"}});
  }
  EXPECT_TRUE(statuses.List().empty()) << "not completed: rolled back";
  {
    fastatus::TransactionScope scope;
    statuses.Create({{"FNumber", "01"}, {"FName", "a"}});
    // There is no status 03, so this create is refused. Catching the error does not rescue the
    // scope: Complete() must throw too, and the valid 01 is lost with it.
    EXPECT_THROW(statuses.Create({{"FNumber", "03.01"}, {"FName", "orphan"}}), fastatus::Error);
    EXPECT_THROW(scope.Complete(), fastatus::Error) << "a call inside failed";
  }
  EXPECT_TRUE(statuses.List().empty());
  {
    fastatus::TransactionScope scope;
    statuses.Create({{"FNumber", "01"}, {"FName", "a"}});
    scope.Complete();
  }
  EXPECT_EQ(statuses.List().size(), 1u);
}

FASTATUS_INSTANTIATE_FOR_ENGINES(PublicApiTest);

}  // namespace
}  // namespace fa
