// Proleptic Gregorian calendar arithmetic shared by the date conversions
// (Howard Hinnant's days_from_civil and civil_from_days).
#pragma once

#include <cstdint>
#include <optional>

#include "values/Variant.h"

namespace fa {

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

inline constexpr std::int64_t kSecondsPerDay = 86'400;

// Days since 1970-01-01 of a date, and back.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);
CivilDate CivilFromDays(std::int64_t days);

// Days since 1970-01-01 of 1899-12-30, day 0 of a Date.
inline const std::int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

// The day number (days since 1899-12-30, the whole part of a Date) of a
// calendar date, and back.
std::int64_t DayNumberFromCivil(std::int64_t year, unsigned month, unsigned day);
CivilDate CivilFromDayNumber(std::int64_t day_number);

// The platform's date range: the day numbers of 0100-01-01 and 9999-12-31.
inline constexpr std::int64_t kFirstDayNumber = -657'434;
inline constexpr std::int64_t kLastDayNumber = 2'958'465;

// Whether a Date of `days` lies in the range, time of day included: before
// day 0 the time is the fraction without its sign, so the whole of the
// first day lies between kFirstDayNumber - 1 and kFirstDayNumber. False for
// what is not a number.
bool InDateRange(double days);

// The Date of a day number (days since 1899-12-30) and a time of day. A
// date's time is its fraction without the sign: -1.25 is 1899-12-29 at
// 06:00, not 1899-12-28 at 18:00.
Date DateOf(std::int64_t day_number, double seconds_of_day);

// A Date split into its calendar day and its time of day, to the nearest
// millisecond (a time that rounds up to midnight moves to the next day).
struct CivilTimestamp {
  CivilDate date;
  std::int64_t milliseconds_of_day;

  [[nodiscard]] unsigned Hour() const { return Part(3'600'000, 24); }
  [[nodiscard]] unsigned Minute() const { return Part(60'000, 60); }
  [[nodiscard]] unsigned Second() const { return Part(1000, 60); }
  [[nodiscard]] unsigned Millisecond() const { return Part(1, 1000); }

 private:
  [[nodiscard]] unsigned Part(std::int64_t unit, std::int64_t count) const {
    return static_cast<unsigned>(milliseconds_of_day / unit % count);
  }
};

// The seconds since midnight of a clock time.
inline double SecondsOfDay(unsigned hour, unsigned minute, unsigned second) {
  return hour * 3600.0 + minute * 60.0 + second;
}

// The parts of `date`; nothing for a date that is not a number or lies
// outside the years 100 to 9999, the range the platform accepts.
std::optional<CivilTimestamp> SplitDate(Date date);

}  // namespace fa
