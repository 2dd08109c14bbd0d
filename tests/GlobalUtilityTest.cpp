/*
 * Checks text length, placeholder filling and Null replacement at their edges: multi-byte
 * characters, numbers without an argument, and Empty as against Null.
 */
#include "interfaces/GlobalUtility.h"

#include <gtest/gtest.h>

namespace fa {
namespace {

TEST(GlobalUtility, TextLengthCountsCharacters) {
  const struct {
    const char* text;
    // Characters are counted, not bytes: "01.在用-x" takes 11 bytes in UTF-8 but has 3 + 2 + 2 = 7
    // characters.
    std::int32_t expected;
  } cases[] = {{"", 0}, {"abc", 3}, {"在用", 2}, {"01.在用-x", 7}, {"\xF0\x9F\x98\x80", 1}};
  for (const auto& c : cases) EXPECT_EQ(GlobalUtility::TextLength(c.text), c.expected) << c.text;
}

TEST(GlobalUtility, FormatTextReplacesPlaceholders) {
  const Variant one(VariantArray{Variant("01.05")});
  EXPECT_EQ(GlobalUtility::FormatText("%1的父类没有发现！", one), "01.05的父类没有发现！");
  const Variant two(VariantArray{Variant("a"), Variant(std::int32_t{2})});
  EXPECT_EQ(GlobalUtility::FormatText("%2-%1-%3", two), "2-a-%3");
  // A number too large for any index is text, not an argument: 2^64 + 1
  // would wrap round to %1.
  EXPECT_EQ(GlobalUtility::FormatText("%18446744073709551617!", two), "%18446744073709551617!");
  EXPECT_EQ(GlobalUtility::FormatText("%18446744073709551616", one), "%18446744073709551616");
}

TEST(GlobalUtility, IfNullReplacesOnlyNull) {
  EXPECT_EQ(GlobalUtility::IfNull(Variant::MakeNull(), Variant(std::int32_t{0})),
            Variant(std::int32_t{0}));
  EXPECT_EQ(GlobalUtility::IfNull(Variant("1"), Variant(std::int32_t{0})), Variant("1"));
  // A default Variant is Empty, not Null, so it comes back as it was and the 0 is not used.
  EXPECT_TRUE(GlobalUtility::IfNull(Variant(), Variant(std::int32_t{0})).IsEmpty());
}

}  // namespace
}  // namespace fa
