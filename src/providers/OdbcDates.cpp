/*
 * Converts between the component's day-number dates and ODBC's structures field by field;
 * TimestampFromDate serves OdbcParameters, and the other two go the opposite way through DateOf.
 */
#include "providers/OdbcDates.h"

#include "providers/ValueText.h"
#include "values/CivilDate.h"

namespace fa {

SQL_TIMESTAMP_STRUCT TimestampFromDate(Date date) {
  const CivilTimestamp parts = SplitDateOrRaise(date, "ODBC provider");
  SQL_TIMESTAMP_STRUCT timestamp{};
  timestamp.year = static_cast<SQLSMALLINT>(parts.date.year);
  timestamp.month = static_cast<SQLUSMALLINT>(parts.date.month);
  timestamp.day = static_cast<SQLUSMALLINT>(parts.date.day);
  timestamp.hour = static_cast<SQLUSMALLINT>(parts.Hour());
  timestamp.minute = static_cast<SQLUSMALLINT>(parts.Minute());
  timestamp.second = static_cast<SQLUSMALLINT>(parts.Second());
  // 250 ms becomes 250,000,000, and the largest value, 999,000,000, still fits 32 bits.
  timestamp.fraction = static_cast<SQLUINTEGER>(parts.Millisecond() * 1'000'000);  // nanoseconds
  return timestamp;
}

Date DateFromTimestamp(const SQL_TIMESTAMP_STRUCT& timestamp) {
  // The fraction counts nanoseconds: 500,000,000 adds 0.5 s.
  const double seconds =
      SecondsOfDay(timestamp.hour, timestamp.minute, timestamp.second) + timestamp.fraction / 1e9;
  return DateOf(DayNumberFromCivil(timestamp.year, timestamp.month, timestamp.day), seconds);
}

Date DateFromTime(const SQL_TIME_STRUCT& time) {
  // SQL_TIME_STRUCT has no fraction field, so the result is in whole seconds.
  return DateOf(0, SecondsOfDay(time.hour, time.minute, time.second));
}

}  // namespace fa
