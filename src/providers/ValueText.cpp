/*
 * Formats dates and currency as text, parses date and time text back into dates, and raises the
 * database errors for values that cannot cross over. The parsers consume a string_view from the
 * front: each helper drops what it has read, so the calls must follow the layout of the text.
 * Unreadable text gives nullopt, while a date that SplitDate cannot split raises an error.
 */
#include "providers/ValueText.h"

#include "providers/ProviderErrors.h"

namespace fa {

namespace {

// Writes `value` as exactly `width` digits at `out` and returns the end.
char* PutDigits(char* out, std::int64_t value, int width) {
  // Filling from the right gives short values their leading zeros: 7 at width 3 becomes "007".
  // Digits beyond the width would be lost.
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

// Reads the digits at the front of `text` (at least one, at most
// `max_width`) into `value` and drops them from `text`.
bool TakeNumber(std::string_view& text, std::size_t max_width, std::int64_t& value) {
  std::size_t i = 0;
  value = 0;
  // The width limit also keeps the sum in range, as the callers ask for nine digits at most. A
  // further digit stays in `text`, where the caller's next check rejects it.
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
  double seconds = SecondsOfDay(static_cast<unsigned>(hour), static_cast<unsigned>(minute),
                                static_cast<unsigned>(second));
  if (TakeChar(text, '.')) {
    const std::size_t before = text.size();
    std::int64_t fraction = 0;
    if (!TakeNumber(text, 9, fraction)) return std::nullopt;
    constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    // The number of characters taken gives the scale: "050" reads as 50 over 1000, or 0.05. At
    // most nine digits are taken, so the index stays within the table.
    seconds += static_cast<double>(fraction) / kPowersOfTen[before - text.size()];
  }
  if (!text.empty() && text.front() != '+' && text.front() != '-') return std::nullopt;
  text = {};  // the offset
  return seconds;
}

}  // namespace

CivilTimestamp SplitDateOrRaise(Date date, std::string_view source) {
  const std::optional<CivilTimestamp> parts = SplitDate(date);
  if (!parts) RaiseDatabaseError("22008", source, "Date value out of range");
  return *parts;
}

std::string TimestampText(Date date, std::string_view source) {
  const CivilTimestamp parts = SplitDateOrRaise(date, source);
  // Exactly 23 characters: ten for the date, a space and twelve for the time. No terminator is
  // written, so the string is built from both ends.
  char buffer[23];
  char* out = PutDigits(buffer, parts.date.year, 4);
  *out++ = '-';
  out = PutDigits(out, parts.date.month, 2);
  *out++ = '-';
  out = PutDigits(out, parts.date.day, 2);
  *out++ = ' ';
  out = PutDigits(out, parts.Hour(), 2);
  *out++ = ':';
  out = PutDigits(out, parts.Minute(), 2);
  *out++ = ':';
  out = PutDigits(out, parts.Second(), 2);
  *out++ = '.';
  out = PutDigits(out, parts.Millisecond(), 3);
  return std::string(buffer, out);
}

std::optional<Date> ParseTimestamp(std::string_view text) {
  std::int64_t year = 0;
  std::int64_t month = 0;
  std::int64_t day = 0;
  // The range checks must pass before the casts to unsigned below. "infinity" already fails at the
  // first number.
  if (!TakeNumber(text, 6, year) || !TakeChar(text, '-') || !TakeNumber(text, 2, month) ||
      !TakeChar(text, '-') || !TakeNumber(text, 2, day) || month < 1 || month > 12 || day < 1 ||
      day > 31) {
    return std::nullopt;
  }
  const std::int64_t day_number =
      DayNumberFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // A bare date means midnight.
  if (text.empty()) return DateOf(day_number, 0);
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

std::string CurrencyText(Currency value) {
  const bool negative = value.scaled < 0;
  // Through unsigned, so that the most negative value has a magnitude too.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value.scaled)
                                           : static_cast<std::uint64_t>(value.scaled);
  constexpr auto kScale = static_cast<std::uint64_t>(kCurrencyScale);
  std::string fraction = NumberText(magnitude % kScale);
  // Puts back the zeros the remainder lost: a scaled value of -50 leaves "50", padded to "0050",
  // and gives "-0.0050". The sign is added separately because the whole part, 0, cannot carry it.
  fraction.insert(0, static_cast<std::size_t>(kCurrencyDecimals) - fraction.size(), '0');
  return (negative ? "-" : "") + NumberText(magnitude / kScale) + "." + fraction;
}

void RaiseUnbindable(VarType type, std::string_view source) {
  // 07006: restricted data type attribute violation.
  RaiseDatabaseError(
      "07006", source,
      "A value of variant type " + std::to_string(type) + " cannot be a statement parameter");
}

}  // namespace fa
