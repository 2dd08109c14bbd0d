/*
 * Turns date and time text into one count of milliseconds and writes that count back as text.
 * Parsing runs small readers over a single view; each takes what it recognises off the front and
 * reports whether it matched, so the order of the calls is the grammar. The offset reader comes
 * last and also demands that the text has ended. Any failed step ends the parse with no result.
 */
#include "values/UtcTimestamp.h"

#include <chrono>
#include <cstdio>

#include "values/CivilDate.h"

namespace fa {

namespace {

constexpr std::int64_t kMillisecondsPerDay = kSecondsPerDay * 1000;

// Reads `count` digits at the front of `text` into `value`.
bool TakeDigits(std::string_view& text, std::size_t count, int& value) {
  if (text.size() < count) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // On failure `text` is left whole but `value` may hold a partial number; callers give up at
    // once, so it is never used.
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  text.remove_prefix(count);
  return true;
}

bool TakeChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

unsigned DaysInMonth(int year, int month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // `month` must already be 1 to 12, as it indexes the table.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The fraction of a second after its ".", to the millisecond (cut, not
// rounded, so that a moment never moves into the next second).
bool TakeFraction(std::string_view& text, int& milliseconds) {
  milliseconds = 0;
  if (!TakeChar(text, '.')) return true;
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    // Digits past the third are counted but dropped: ".1239" gives 123.
    if (digits < 3) milliseconds = milliseconds * 10 + (text[digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits > 9) return false;
  // Short fractions are scaled up: ".5" reads as 5, then becomes 500.
  for (std::size_t i = digits; i < 3; ++i) milliseconds *= 10;
  text.remove_prefix(digits);
  return true;
}

// "Z", "+hh:mm", "+hhmm", "+hh" (or "-"), or nothing: the minutes to take
// away to reach UTC.
bool TakeOffset(std::string_view& text, int& minutes) {
  minutes = 0;
  // Tested after the mark is taken, so "Z" passes and "Z1" fails.
  if (text.empty() || TakeChar(text, 'Z') || TakeChar(text, 'z')) return text.empty();
  const char sign = text.front();
  if (sign != '+' && sign != '-') return false;
  text.remove_prefix(1);
  int hours = 0;
  int rest = 0;
  if (!TakeDigits(text, 2, hours) || hours > 23) return false;
  if (!text.empty()) {
    // The colon is optional, but once anything follows the hours two minute digits must, so "+08:"
    // fails.
    TakeChar(text, ':');
    if (!TakeDigits(text, 2, rest) || rest > 59 || !text.empty()) return false;
  }
  minutes = (sign == '-' ? -1 : 1) * (hours * 60 + rest);
  return true;
}

}  // namespace

UtcTimestamp UtcTimestamp::Now() {
  using namespace std::chrono;
  return UtcTimestamp(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::optional<UtcTimestamp> UtcTimestamp::Parse(std::string_view text) {
  int year = 0;
  int month = 0;
  int day = 0;
  // The month's range is tested before DaysInMonth is called.
  if (!TakeDigits(text, 4, year) || !TakeChar(text, '-') || !TakeDigits(text, 2, month) ||
      !TakeChar(text, '-') || !TakeDigits(text, 2, day) || month < 1 || month > 12 || day < 1 ||
      static_cast<unsigned>(day) > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
  int offset_minutes = 0;
  if (!text.empty()) {
    if (!TakeChar(text, 'T') && !TakeChar(text, 't') && !TakeChar(text, ' ')) return std::nullopt;
    if (!TakeDigits(text, 2, hour) || !TakeChar(text, ':') || !TakeDigits(text, 2, minute) ||
        hour > 23 || minute > 59) {
      return std::nullopt;
    }
    // A fraction is read only after seconds; in "23:59.5" the "." reaches TakeOffset, which
    // refuses it.
    if (TakeChar(text, ':') &&
        (!TakeDigits(text, 2, second) || second > 59 || !TakeFraction(text, milliseconds))) {
      return std::nullopt;
    }
    if (!TakeOffset(text, offset_minutes)) return std::nullopt;
  }
  const std::int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  const std::int64_t local = days * kMillisecondsPerDay +
                             ((hour * 60 + minute) * 60 + second) * std::int64_t{1000} +
                             milliseconds;
  // Subtracting from the total lets the offset cross midnight: 02:00 at "+08:00" is 480 minutes
  // less, 18:00 the day before.
  return UtcTimestamp(local - offset_minutes * std::int64_t{60'000});
}

std::string UtcTimestamp::Text(char between, const char* after) const {
  std::int64_t days = milliseconds_ / kMillisecondsPerDay;
  std::int64_t of_day = milliseconds_ % kMillisecondsPerDay;
  // Division truncates toward zero, so a moment before the epoch leaves a negative remainder: -1
  // becomes day -1 and 86,399,999, or 23:59:59.999.
  if (of_day < 0) {
    of_day += kMillisecondsPerDay;
    --days;
  }
  const CivilDate date = CivilFromDays(days);
  char text[40];
  std::snprintf(
      text, sizeof text, "%04lld-%02u-%02u%c%02lld:%02lld:%02lld.%03lld%s",
      static_cast<long long>(date.year), date.month, date.day, between,
      static_cast<long long>(of_day / 3'600'000), static_cast<long long>(of_day / 60'000 % 60),
      static_cast<long long>(of_day / 1000 % 60), static_cast<long long>(of_day % 1000), after);
  return text;
}

std::string UtcTimestamp::StoredText() const { return Text(' ', ""); }

std::string UtcTimestamp::IsoText() const { return Text('T', "Z"); }

}  // namespace fa
