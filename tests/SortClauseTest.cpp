/*
 * Checks that SortClause falls back to FNumber for blank input, tidies spacing but keeps letter
 * case (" fnumber asc , FID " becomes "fnumber asc, FID"), and returns no value for anything other
 * than a list of known columns.
 */
#include "status/SortClause.h"

#include <gtest/gtest.h>

namespace fa {
namespace {

TEST(SortClause, AcceptsColumnListsOnly) {
  const struct {
    const char* sort;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"", "FNumber"},
      {"  ", "FNumber"},
      {"FName", "FName"},
      {"FName DESC", "FName DESC"},
      {" fnumber asc , FID ", "fnumber asc, FID"},
      {"FName DESC, FNumber", "FName DESC, FNumber"},
      {"FName;DROP TABLE t_FAStatus", nullptr},
      {"FName -- x", nullptr},
      {"FName DESC ASC", nullptr},
      {"FName,", nullptr},
      {"(SELECT 1)", nullptr},
      {"FNames", nullptr},
  };
  for (const auto& c : cases) {
    const auto clause = SortClause(c.sort);
    if (c.expected == nullptr) {
      EXPECT_FALSE(clause.has_value()) << c.sort;
    } else {
      // The fallback text makes a wrongly refused sort show up as a readable mismatch.
      EXPECT_EQ(clause.value_or("<refused>"), c.expected) << c.sort;
    }
  }
}

}  // namespace
}  // namespace fa
