// Values in the text forms the databases read and write, and back: dates as
// ISO timestamps (PostgreSQL's DateStyle ISO, SQLite's date functions), the
// component's dates being days since 1899-12-30 with the time of day as the
// fraction.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Variant.h"

namespace fa {

// "2024-03-15 18:00:00.000": `date` to the nearest millisecond. Raises
// DatabaseError (SQLSTATE 22008, from `source`) for a date outside years 100
// to 9999 or one that is not a number.
std::string TimestampText(Date date, const char* source);

// The date of "YYYY-MM-DD", optionally followed by " HH:MM:SS[.ffffff]" and
// a zone offset ("+08", "-03:30"), which is passed over: the time is the
// one the server shows in the session's time zone. Nothing for what no
// date can hold ("infinity", dates BC) or what is no such text.
std::optional<Date> ParseTimestamp(std::string_view text);

// A time of day "HH:MM:SS[.ffffff]" (with an offset for time with time
// zone, passed over) as a date on day 0, 1899-12-30.
std::optional<Date> ParseTimeOfDay(std::string_view text);

}  // namespace fa
