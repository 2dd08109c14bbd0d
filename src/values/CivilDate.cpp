/*
 * Converts between calendar dates, whole day numbers and fractional Date values. The calendar part
 * counts years from March, so that a leap day falls at the end of its year, and groups them in
 * eras of 400 years, or 146,097 days.
 */
#include "values/CivilDate.h"

#include <cmath>

namespace fa {

std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  // Integer division rounds toward zero, so negative years are shifted first: year -1 gives (-1 -
  // 399) / 400 = -1, which leaves year 399 of that era.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  // Counts from March 1, which is day 0; January 1 is (153 * 10 + 2) / 5 = 306.
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146'097 + static_cast<std::int64_t>(day_of_era) - 719'468;
}

CivilDate CivilFromDays(std::int64_t days) {
  days += 719'468;
  const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146'097);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned month_index = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * month_index + 2) / 5 + 1;
  const unsigned month = month_index < 10 ? month_index + 3 : month_index - 9;
  return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t DayNumberFromCivil(std::int64_t year, unsigned month, unsigned day) {
  return DaysFromCivil(year, month, day) - kEpochOffset;
}

CivilDate CivilFromDayNumber(std::int64_t day_number) {
  return CivilFromDays(day_number + kEpochOffset);
}

bool InDateRange(double days) {
  return days > static_cast<double>(kFirstDayNumber - 1) &&
         days < static_cast<double>(kLastDayNumber + 1);
}

Date DateOf(std::int64_t day_number, double seconds_of_day) {
  const double fraction = seconds_of_day / static_cast<double>(kSecondsPerDay);
  // The fraction moves away from zero on both sides: day -1 at 06:00 becomes -1 - 0.25 = -1.25.
  return Date{day_number >= 0 ? static_cast<double>(day_number) + fraction
                              : static_cast<double>(day_number) - fraction};
}

std::optional<CivilTimestamp> SplitDate(Date date) {
  constexpr std::int64_t kMillisecondsPerDay = kSecondsPerDay * 1000;
  if (!InDateRange(date.days)) return std::nullopt;
  auto day_number = static_cast<std::int64_t>(std::trunc(date.days));
  std::int64_t milliseconds = std::llround(std::fabs(date.days - std::trunc(date.days)) *
                                           static_cast<double>(kMillisecondsPerDay));
  // Rounding can reach a full day, as with 23:59:59.9996. Adding one is right for negative days
  // too, since the truncated number already names the calendar day. On the last day the carry
  // leaves the range.
  if (milliseconds == kMillisecondsPerDay) {
    milliseconds = 0;
    ++day_number;
    if (day_number > kLastDayNumber) return std::nullopt;
  }
  return CivilTimestamp{CivilFromDayNumber(day_number), milliseconds};
}

}  // namespace fa
