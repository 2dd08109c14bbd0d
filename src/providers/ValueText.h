// Values at the boundary of the providers, in the forms the databases read
// and write, and back: dates split into their calendar parts and as ISO
// timestamps (PostgreSQL's DateStyle ISO, SQLite's date functions), the
// component's dates being days since 1899-12-30 with the time of day as the
// fraction; currency as exact decimal text; numbers as the shortest text
// that reads back.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "values/CivilDate.h"
#include "values/Variant.h"

namespace fa {

// The calendar day and clock time of `date`, to the nearest millisecond.
// Raises DatabaseError (SQLSTATE 22008, from `source`) for a date outside
// years 100 to 9999 or one that is not a number.
CivilTimestamp SplitDateOrRaise(Date date, std::string_view source);

// "2024-03-15 18:00:00.000": `date` to the nearest millisecond. Raises as
// SplitDateOrRaise.
std::string TimestampText(Date date, std::string_view source);

// The date of "YYYY-MM-DD", optionally followed by " HH:MM:SS[.ffffff]" and
// a zone offset ("+08", "-03:30"), which is passed over: the time is the
// one the server shows in the session's time zone. Nothing for what no
// date can hold ("infinity", dates BC) or what is no such text.
std::optional<Date> ParseTimestamp(std::string_view text);

// A time of day "HH:MM:SS[.ffffff]" (with an offset for time with time
// zone, passed over) as a date on day 0, 1899-12-30.
std::optional<Date> ParseTimeOfDay(std::string_view text);

// Currency's scaled integer holds this many units to the whole.
inline constexpr std::int64_t kCurrencyScale = 10'000;
inline constexpr int kCurrencyDecimals = 4;

// "-922337203685477.5808": the scaled integer with its decimal point put
// back, always with four decimals, exact for every value.
std::string CurrencyText(Currency value);

// The nearest double to `value`, for an engine that keeps no exact decimal.
inline double CurrencyAsDouble(Currency value) {
  return static_cast<double>(value.scaled) / static_cast<double>(kCurrencyScale);
}

// The shortest text that reads back as the same number.
template <typename T>
std::string NumberText(T value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// The number `text` is, all of it; nothing for other text or a number
// beyond T's range.
template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Raises DatabaseError (SQLSTATE 07006, from `source`) for a parameter
// value of `type` that no database type takes: an object, an array of
// values.
[[noreturn]] void RaiseUnbindable(VarType type, std::string_view source);

}  // namespace fa
