#include "platform/providers/OdbcDates.h"

#include <cmath>
#include <cstdint>

#include "platform/Provider.h"

namespace fa {

namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
// The range of dates that the platform accepts: 0100-01-01 to 9999-12-31.
constexpr double kFirstDay = -657'434;
constexpr double kLastDay = 2'958'465;

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Days since 1970-01-01 of a proleptic Gregorian date (after Howard
// Hinnant's days_from_civil), and back.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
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

const std::int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

// A date's time is its fraction without the sign: -1.25 is 1899-12-29 at
// 06:00, not 1899-12-28 at 18:00.
Date DateOf(std::int64_t day_number, double seconds_of_day) {
  const double fraction = seconds_of_day / 86'400.0;
  return Date{day_number >= 0 ? static_cast<double>(day_number) + fraction
                              : static_cast<double>(day_number) - fraction};
}

}  // namespace

SQL_TIMESTAMP_STRUCT TimestampFromDate(Date date) {
  if (!std::isfinite(date.days) || date.days < kFirstDay || date.days >= kLastDay + 1) {
    DiagnosticRecord record;
    record.sql_state = "22008";
    record.number = AdoNumberForSqlState(record.sql_state);
    record.source = "ODBC provider";
    record.description = "Date value out of range";
    throw DatabaseError({record});
  }
  std::int64_t day_number = static_cast<std::int64_t>(std::trunc(date.days));
  std::int64_t milliseconds = std::llround(std::fabs(date.days - std::trunc(date.days)) *
                                           static_cast<double>(kMillisecondsPerDay));
  if (milliseconds == kMillisecondsPerDay) {  // rounded up to midnight: the next day
    milliseconds = 0;
    ++day_number;
  }
  const CivilDate civil = CivilFromDays(day_number + kEpochOffset);
  SQL_TIMESTAMP_STRUCT timestamp{};
  timestamp.year = static_cast<SQLSMALLINT>(civil.year);
  timestamp.month = static_cast<SQLUSMALLINT>(civil.month);
  timestamp.day = static_cast<SQLUSMALLINT>(civil.day);
  timestamp.hour = static_cast<SQLUSMALLINT>(milliseconds / 3'600'000);
  timestamp.minute = static_cast<SQLUSMALLINT>(milliseconds / 60'000 % 60);
  timestamp.second = static_cast<SQLUSMALLINT>(milliseconds / 1000 % 60);
  timestamp.fraction = static_cast<SQLUINTEGER>(milliseconds % 1000 * 1'000'000);
  return timestamp;
}

Date DateFromTimestamp(const SQL_TIMESTAMP_STRUCT& timestamp) {
  const std::int64_t day_number =
      DaysFromCivil(timestamp.year, timestamp.month, timestamp.day) - kEpochOffset;
  const double seconds = timestamp.hour * 3600.0 + timestamp.minute * 60.0 + timestamp.second +
                         timestamp.fraction / 1e9;
  return DateOf(day_number, seconds);
}

Date DateFromTime(const SQL_TIME_STRUCT& time) {
  return DateOf(0, time.hour * 3600.0 + time.minute * 60.0 + time.second);
}

}  // namespace fa
