#include "platform/providers/OdbcDates.h"

#include <cmath>
#include <cstdint>

#include "platform/CivilDate.h"
#include "platform/Provider.h"

namespace fa {

namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
// The range of dates that the platform accepts: 0100-01-01 to 9999-12-31.
constexpr double kFirstDay = -657'434;
constexpr double kLastDay = 2'958'465;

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
