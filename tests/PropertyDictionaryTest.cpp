/*
 * Checks that the dictionary matches keys in any case, keeps entries in insertion order, and can
 * be cloned without sharing later changes.
 */
#include "interfaces/PropertyDictionary.h"

#include <gtest/gtest.h>

namespace fa {
namespace {

TEST(PropertyDictionary, FindsKeysWithoutRegardToCase) {
  PropertyDictionary dictionary;
  dictionary.SetValue("FLevel", Variant(std::int32_t{2}));
  dictionary.SetValue("FParentID", Variant(std::int32_t{7}));
  Variant found;
  EXPECT_TRUE(dictionary.Lookup("Flevel", &found));
  EXPECT_EQ(found, Variant(std::int32_t{2}));
  EXPECT_EQ(dictionary.Value("FPARENTID"), Variant(std::int32_t{7}));
  EXPECT_FALSE(dictionary.Lookup("FDetail"));
  // A missing key reads as an Empty Variant, so only Lookup can tell it from a key stored as
  // Empty.
  EXPECT_TRUE(dictionary.Value("FDetail").IsEmpty());
}

TEST(PropertyDictionary, KeepsInsertionOrderAndFirstSpelling) {
  PropertyDictionary dictionary;
  for (const char* key : {"FNumber", "FName", "FLevel"}) dictionary.SetValue(key, Variant(key));
  dictionary.SetValue("fname", Variant("replaced"));
  // Stops the test here on a wrong count, since the indexes 1 and 2 below need three entries.
  ASSERT_EQ(dictionary.Count(), 3u);
  EXPECT_EQ(dictionary.Entries()[1].first, "FName");
  EXPECT_EQ(dictionary.Entries()[1].second, Variant("replaced"));
  EXPECT_EQ(dictionary.Entries()[2].first, "FLevel");
}

TEST(PropertyDictionary, CloneIsIndependent) {
  PropertyDictionary original;
  original.SetValue("FNumber", Variant("01"));
  auto copy = original.Clone();
  // Overwriting a shared key and adding a new one would each show through if the entries were
  // shared.
  copy->SetValue("FNumber", Variant(std::int32_t{1}));
  copy->SetValue("FName", Variant("x"));
  EXPECT_EQ(original.Value("FNumber"), Variant("01"));
  EXPECT_FALSE(original.Lookup("FName"));
}

}  // namespace
}  // namespace fa
