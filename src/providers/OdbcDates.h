// Conversion between the component's dates (days since 1899-12-30, the
// time of day as the fraction) and ODBC's date and time structures: the
// same calendar split as the other providers' date text (ValueText), laid
// out as ODBC wants it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "values/Variant.h"

namespace fa {

// The timestamp of `date`, to the nearest millisecond. Raises
// DatabaseError (SQLSTATE 22008) for a date outside years 100 to 9999 or
// one that is not a number.
SQL_TIMESTAMP_STRUCT TimestampFromDate(Date date);

Date DateFromTimestamp(const SQL_TIMESTAMP_STRUCT& timestamp);

// A time of day is a date on day 0, 1899-12-30.
Date DateFromTime(const SQL_TIME_STRUCT& time);

}  // namespace fa
