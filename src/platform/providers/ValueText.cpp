/*
 * Converts between the component's dates and ISO text. Writing splits a date into civil parts and
 * fills a fixed buffer from left to right. Parsing works on a string_view that small helpers
 * shorten as they accept characters, so each step starts where the previous one stopped, and a
 * mismatch ends in an empty optional, not an exception.
 */
#include "platform/providers/ValueText.h"

#include <cmath>
#include <cstdint>

#include "platform/CivilDate.h"
#include "platform/Provider.h"

namespace fa {

namespace {

// Writes `value` as exactly `width` digits at `out` and returns the end.
char* PutDigits(char* out, std::int64_t value, int width) {
  // Fills from the right, which pads with zeros: 7 at width 2 gives "07". Digits beyond the width
  // would be dropped, and a negative value would not give digits.
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

// Reads the digits at the front of `text` (at least one, at most
// `max_width`) into `value` and drops them from `text`.
bool TakeNumber(std::string_view& text, std::size_t max_width, std::int64_t& value) {
  // The width limit also keeps the sum from overflowing: callers here ask for nine digits at most.
  std::size_t i = 0;
  value = 0;
  while (i < text.size() && i < max_width && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    ++i;
  }
  text.remove_prefix(i);
  return i > 0;
}

bool TakeChar(std::string_view& text, char expected) {
  if (text.empty() || text.front() != expected) return false;
  text.remove_prefix(1);
  return true;
}

// "HH:MM:SS[.ffffff]" and what may follow it: a zone offset, nothing else.
std::optional<double> TakeSecondsOfDay(std::string_view& text) {
  std::int64_t hour = 0;
  std::int64_t minute = 0;
  std::int64_t second = 0;
  if (!TakeNumber(text, 2, hour) || !TakeChar(text, ':') || !TakeNumber(text, 2, minute) ||
      !TakeChar(text, ':') || !TakeNumber(text, 2, second)) {
    return std::nullopt;
  }
  double seconds = static_cast<double>(hour * 3600 + minute * 60 + second);
  if (TakeChar(text, '.')) {
    // The drop in size is the number of digits read, which sets the scale: ".050" reads 50 from
    // three digits, so 50 / 1000 adds 0.05 seconds.
    const std::size_t before = text.size();
    std::int64_t fraction = 0;
    if (!TakeNumber(text, 9, fraction)) return std::nullopt;
    constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    seconds += static_cast<double>(fraction) / kPowersOfTen[before - text.size()];
  }
  // A tenth fraction digit is still in the text here and makes the whole value invalid.
  if (!text.empty() && text.front() != '+' && text.front() != '-') return std::nullopt;
  text = {};  // the offset
  return seconds;
}

}  // namespace

std::string TimestampText(Date date, const char* source) {
  const std::optional<CivilTimestamp> parts = SplitDate(date);
  if (!parts) {
    DiagnosticRecord record;
    record.sql_state = "22008";
    record.number = AdoNumberForSqlState(record.sql_state);
    record.source = source;
    record.description = "Date value out of range";
    throw DatabaseError({record});
  }
  const CivilDate& civil = parts->date;
  const std::int64_t milliseconds = parts->milliseconds_of_day;
  // Exactly the 23 characters of "YYYY-MM-DD HH:MM:SS.mmm" with no terminator, so the string is
  // built from the two pointers.
  char buffer[23];
  char* out = PutDigits(buffer, civil.year, 4);
  *out++ = '-';
  out = PutDigits(out, civil.month, 2);
  *out++ = '-';
  out = PutDigits(out, civil.day, 2);
  *out++ = ' ';
  // For 65,730,250 milliseconds these divisions give 18, 15, 30 and 250, written as
  // "18:15:30.250".
  out = PutDigits(out, milliseconds / 3'600'000, 2);
  *out++ = ':';
  out = PutDigits(out, milliseconds / 60'000 % 60, 2);
  *out++ = ':';
  out = PutDigits(out, milliseconds / 1000 % 60, 2);
  *out++ = '.';
  out = PutDigits(out, milliseconds % 1000, 3);
  return std::string(buffer, out);
}

std::optional<Date> ParseTimestamp(std::string_view text) {
  std::int64_t year = 0;
  std::int64_t month = 0;
  std::int64_t day = 0;
  // The short-circuit order matters, since every helper consumes text for the next one.
  if (!TakeNumber(text, 6, year) || !TakeChar(text, '-') || !TakeNumber(text, 2, month) ||
      !TakeChar(text, '-') || !TakeNumber(text, 2, day) || month < 1 || month > 12 || day < 1 ||
      day > 31) {
    return std::nullopt;
  }
  // Subtracting kEpochOffset moves the count to the component's day 0, 1899-12-30.
  const std::int64_t day_number =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochOffset;
  if (text.empty()) return DateOf(day_number, 0);
  // A trailing " BC" passes this blank but then fails as a time, so such dates give nothing.
  if (!TakeChar(text, ' ')) return std::nullopt;
  const std::optional<double> seconds = TakeSecondsOfDay(text);
  if (!seconds) return std::nullopt;
  return DateOf(day_number, *seconds);
}

std::optional<Date> ParseTimeOfDay(std::string_view text) {
  const std::optional<double> seconds = TakeSecondsOfDay(text);
  if (!seconds) return std::nullopt;
  return DateOf(0, *seconds);
}

}  // namespace fa
