/*
 * Converts between the Date of a Variant and the ODBC date structures, going through calendar days
 * and a time of day so that dates before 1899-12-30 keep their time.
 */
#include "platform/providers/OdbcDates.h"

#include <cmath>
#include <cstdint>

#include "platform/CivilDate.h"
#include "platform/Provider.h"

namespace fa {

SQL_TIMESTAMP_STRUCT TimestampFromDate(Date date) {
  const std::optional<CivilTimestamp> parts = SplitDate(date);
  if (!parts) {
    DiagnosticRecord record;
    record.sql_state = "22008";
    // Class 22 without a case of its own, so this yields kErrDbCantConvertValue.
    record.number = AdoNumberForSqlState(record.sql_state);
    record.source = "ODBC provider";
    record.description = "Date value out of range";
    throw DatabaseError({record});
  }
  const CivilDate& civil = parts->date;
  const std::int64_t milliseconds = parts->milliseconds_of_day;
  SQL_TIMESTAMP_STRUCT timestamp{};
  timestamp.year = static_cast<SQLSMALLINT>(civil.year);
  timestamp.month = static_cast<SQLUSMALLINT>(civil.month);
  timestamp.day = static_cast<SQLUSMALLINT>(civil.day);
  // 06:30:15.250 is 23,415,250 ms: hour 6, minute 390 % 60 = 30, second 23,415 % 60 = 15, and a
  // fraction of 250,000,000, since ODBC counts it in nanoseconds.
  timestamp.hour = static_cast<SQLUSMALLINT>(milliseconds / 3'600'000);
  timestamp.minute = static_cast<SQLUSMALLINT>(milliseconds / 60'000 % 60);
  timestamp.second = static_cast<SQLUSMALLINT>(milliseconds / 1000 % 60);
  timestamp.fraction = static_cast<SQLUINTEGER>(milliseconds % 1000 * 1'000'000);
  return timestamp;
}

Date DateFromTimestamp(const SQL_TIMESTAMP_STRUCT& timestamp) {
  // Moves the origin from 1970 to 1899: 1970-01-01 is 0 - (-25569) = day 25569.
  const std::int64_t day_number =
      DaysFromCivil(timestamp.year, timestamp.month, timestamp.day) - kEpochOffset;
  const double seconds = timestamp.hour * 3600.0 + timestamp.minute * 60.0 + timestamp.second +
                         timestamp.fraction / 1e9;
  return DateOf(day_number, seconds);
}

Date DateFromTime(const SQL_TIME_STRUCT& time) {
  // A time alone falls on day 0, so 18:00 becomes 0.75.
  return DateOf(0, time.hour * 3600.0 + time.minute * 60.0 + time.second);
}

}  // namespace fa
