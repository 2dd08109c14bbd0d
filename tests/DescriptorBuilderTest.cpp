// The call descriptors of the network service: what the writer accepts reads
// back unchanged, and what cannot is refused rather than bent.
#include "server/DescriptorBuilder.h"

#include <gtest/gtest.h>

#include "data/CParse.h"
#include "values/ComError.h"

namespace fa {
namespace {

// Writes entries with DescriptorBuilder and reads them back with CParse::ReadEntries, so that
// writer and reader are held to the same syntax. Values go through CanHold first, and an Add that
// can't be honoured raises ComError and leaves the text alone.
TEST(DescriptorBuilder, AcceptedValuesReadBackUnchanged) {
  const char* values[] = {
      "",         "plain", "a=b", "a;b",   "{a}x", "ConnectString={x}", "{open", "中文名",
      "10.0.0.1", "::1",   "x y", "a;b}=", "=;"};
  for (const char* value : values) {
    if (!DescriptorBuilder::CanHold(value)) continue;
    DescriptorBuilder builder;
    // The second entry shows that a value such as "a;b" or "{open" doesn't swallow what follows
    // it.
    builder.Add("IP", value).Add("UserID", "3");
    const CParse::Entries read = CParse::ReadEntries(builder.Text());
    ASSERT_EQ(read.size(), 2u) << value << " -> " << builder.Text();
    EXPECT_EQ(read[0].second, value) << builder.Text();
    EXPECT_EQ(read[1].second, "3") << builder.Text();
  }
}

TEST(DescriptorBuilder, RefusesWhatWouldNotReadBack) {
  const struct {
    const char* key;
    const char* value;
  } refused[] = {
      {"IP", " padded"}, {"IP", "padded "},   {"IP", "a;b}"},
      {"", "x"},         {"a=b", "x"},        {"a;b", "x"},
      {" IP", "x"},      {"UserID", "again"}, {"userid", "again, in another case"},
  };
  for (const auto& entry : refused) {
    DescriptorBuilder builder;
    // With UserID already present, the last two cases are duplicates; "userid" shows that keys are
    // compared without regard to case.
    builder.Add("UserID", "1");
    const std::string before = builder.Text();
    EXPECT_THROW(builder.Add(entry.key, entry.value), ComError)
        << "'" << entry.key << "' = '" << entry.value << "'";
    // A refused entry must leave no partial text, so the builder can still be used after the
    // exception.
    EXPECT_EQ(builder.Text(), before);
  }
}

}  // namespace
}  // namespace fa
