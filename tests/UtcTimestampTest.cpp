/*
 * Checks how UtcTimestamp reads ISO 8601 text and writes it back in two forms, one for storage and
 * one for interchange. The first test runs a table of texts through Parse and StoredText, refusals
 * included; the second shows that both written forms parse back to the same moment.
 */
#include "values/UtcTimestamp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace fa {
namespace {

// Turns a refused parse into the text "(refused)", so that accepted and refused inputs can share
// one table.
std::string Stored(const char* text) {
  const std::optional<UtcTimestamp> moment = UtcTimestamp::Parse(text);
  return moment ? moment->StoredText() : "(refused)";
}

TEST(UtcTimestamp, ReadsIso8601AsUtcUnlessAnOffsetSaysOtherwise) {
  // An offset is taken off to reach UTC: 07:30 at +08:00 is 23:30 the day before, and 20:00 at
  // -0500 is 01:00 the day after.
  const struct {
    const char* text;
    const char* stored;
  } cases[] = {
      {"2026-12-31", "2026-12-31 00:00:00.000"},
      {"2026-12-31T23:59", "2026-12-31 23:59:00.000"},
      {"2026-12-31 23:59:58", "2026-12-31 23:59:58.000"},
      {"2026-12-31T23:59:58.5Z", "2026-12-31 23:59:58.500"},
      {"2026-12-31T23:59:58.123456789", "2026-12-31 23:59:58.123"},
      {"2027-01-01T07:30:00+08:00", "2026-12-31 23:30:00.000"},
      {"2026-12-31T20:00:00-0500", "2027-01-01 01:00:00.000"},
      {"2026-12-31T20:00-05", "2027-01-01 01:00:00.000"},
      {"2024-02-29T00:00:00.000", "2024-02-29 00:00:00.000"},
      {"1969-12-31T23:59:59.999Z", "1969-12-31 23:59:59.999"},
      // Refused: no such day or time, a fraction without digits, junk.
      {"2026-02-29", "(refused)"},
      {"2026-13-01", "(refused)"},
      {"2026-12-31T24:00", "(refused)"},
      {"2026-12-31T23:59:60", "(refused)"},
      {"2026-12-31T23:59:00.", "(refused)"},
      {"2026-12-31T23:59:00+8", "(refused)"},
      {"2026-12-31T23:59:00 UTC", "(refused)"},
      {"31.12.2026", "(refused)"},
      {"", "(refused)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Stored(c.text), c.stored) << c.text;
}

TEST(UtcTimestamp, StoredAndIsoTextsReadBackAndSortAsTheMoments) {
  const UtcTimestamp now = UtcTimestamp::Now();
  // Equality holds only if Now() carries nothing finer than a millisecond, since the text keeps
  // three decimals.
  EXPECT_EQ(UtcTimestamp::Parse(now.StoredText()), now);
  EXPECT_EQ(UtcTimestamp::Parse(now.IsoText()), now);
  const UtcTimestamp earlier = *UtcTimestamp::Parse("2026-01-02T03:04:05.006Z");
  EXPECT_EQ(earlier.IsoText(), "2026-01-02T03:04:05.006Z");
  // Fixed-width fields, year first, make text order the order in time.
  EXPECT_LT(earlier.StoredText(), now.StoredText());
}

}  // namespace
}  // namespace fa
