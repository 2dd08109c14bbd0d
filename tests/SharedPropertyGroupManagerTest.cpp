/*
 * Checks property groups that live outside the manager object used to reach them: the tests go
 * through temporary managers, and a later one finds what an earlier one made under the same name.
 * As that state outlasts a single test, each test takes group names of its own.
 */
#include "runtime/SharedPropertyGroupManager.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "values/ComError.h"

namespace fa {
namespace {

TEST(SharedPropertyGroupManager, GroupsAreSharedByNameAcrossManagers) {
  // Starts at the opposite of the expected answer, so a call that leaves the flag untouched fails
  // the check.
  bool existed = true;
  auto group = SharedPropertyGroupManager().CreatePropertyGroup(
      "SharedTestGroupA", LockMode::kSetGet, ReleaseMode::kProcess, &existed);
  EXPECT_FALSE(existed);
  group->CreateProperty("Connected")->SetValue(Variant(true));
  auto again = SharedPropertyGroupManager().CreatePropertyGroup(
      "SharedTestGroupA", LockMode::kSetGet, ReleaseMode::kProcess, &existed);
  EXPECT_TRUE(existed);
  // The value set through the first pointer is read through the second, under a name that differs
  // in case.
  EXPECT_EQ(again->Property("connected")->Value(), Variant(true));
  auto other = SharedPropertyGroupManager().CreatePropertyGroup(
      "SharedTestGroupB", LockMode::kSetGet, ReleaseMode::kProcess);
  EXPECT_THROW((void)other->Property("Connected"), ComError);
}

TEST(SharedPropertyGroupManager, PropertiesByPosition) {
  auto group = SharedPropertyGroupManager().CreatePropertyGroup(
      "SharedTestGroupC", LockMode::kSetGet, ReleaseMode::kProcess);
  bool existed = true;
  group->CreatePropertyByPosition(200, &existed)->SetValue(Variant("varchar"));
  EXPECT_FALSE(existed);
  EXPECT_EQ(group->PropertyByPosition(200)->Value(), Variant("varchar"));
  // Creating position 200 does not fill the positions below it, and a plain read throws instead of
  // creating.
  EXPECT_THROW((void)group->PropertyByPosition(3), ComError);
}

TEST(SharedPropertyGroupManager, ConcurrentCreationGivesOneGroupAndProperty) {
  std::vector<std::shared_ptr<SharedProperty>> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] {
      auto group = SharedPropertyGroupManager().CreatePropertyGroup(
          "SharedTestGroupD", LockMode::kSetGet, ReleaseMode::kProcess);
      for (int n = 0; n < 1000; ++n) group->CreatePropertyByPosition(n)->SetValue(Variant(n));
      seen[i] = group->CreatePropertyByPosition(7);
    });
  }
  for (auto& thread : threads) thread.join();
  // This compares pointers, not values: two threads holding different objects for position 7 would
  // fail here.
  for (const auto& property : seen) EXPECT_EQ(property, seen.front());
  // Each thread writes n at position n, so the last writer does not matter.
  EXPECT_EQ(seen.front()->Value(), Variant(std::int32_t{7}));
}

}  // namespace
}  // namespace fa
