// Proleptic Gregorian calendar arithmetic shared by the date conversions
// (Howard Hinnant's days_from_civil and civil_from_days).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Variant.h"

namespace fa {

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Days since 1970-01-01 of a date, and back.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);
CivilDate CivilFromDays(std::int64_t days);

// Days since 1970-01-01 of 1899-12-30, day 0 of a Date.
inline const std::int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

// The Date of a day number (days since 1899-12-30) and a time of day. A
// date's time is its fraction without the sign: -1.25 is 1899-12-29 at
// 06:00, not 1899-12-28 at 18:00.
Date DateOf(std::int64_t day_number, double seconds_of_day);

// A Date split into its calendar day and its time of day, to the nearest
// millisecond (a time that rounds up to midnight moves to the next day).
struct CivilTimestamp {
  CivilDate date;
  std::int64_t milliseconds_of_day;
};

// The parts of `date`; nothing for a date that is not a number or lies
// outside the years 100 to 9999, the range the platform accepts.
std::optional<CivilTimestamp> SplitDate(Date date);

}  // namespace fa
