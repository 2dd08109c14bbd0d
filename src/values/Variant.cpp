#include "values/Variant.h"

#include "values/CivilDate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "values/ComError.h"
#include "values/Text.h"

namespace fa {

namespace {

constexpr VarType kByteArrayType = static_cast<VarType>(VT_ARRAY | VT_UI1);
constexpr VarType kValueArrayType = static_cast<VarType>(VT_ARRAY | VT_VARIANT);

constexpr std::int64_t kCurrencyScale = 10000;
constexpr int kCurrencyDecimals = 4;
constexpr int kDoubleDigits = 15;
constexpr int kFloatDigits = 7;
constexpr double kTwoToThe63 = 9223372036854775808.0;

// Exponents beyond this are far outside any target's range; capping them
// keeps the digit arithmetic within 64 bits.
constexpr std::int64_t kExponentCap = 100000000;

template <typename T>
const T& Get(const Variant& value) {
  return std::get<T>(value.Raw());
}

template <typename... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void SkipBlanks(std::string_view& rest) {
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
}

bool ConsumeChar(std::string_view& rest, char expected) {
  if (rest.empty() || rest.front() != expected) return false;
  rest.remove_prefix(1);
  return true;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Rounding. The platform drops fractions by banker's rounding everywhere:
// 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.

double RoundHalfEven(double value) {
  const double lower = std::floor(value);
  const double fraction = value - lower;
  if (fraction > 0.5) return lower + 1;
  if (fraction < 0.5) return lower;
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

// nullopt when the rounded value does not fit 64 bits (NaN and infinities
// included).
std::optional<std::int64_t> RoundToInt64(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = RoundHalfEven(value);
  if (rounded < -kTwoToThe63 || rounded >= kTwoToThe63) return std::nullopt;
  return static_cast<std::int64_t>(rounded);
}

std::int64_t RoundCurrency(Currency value) {
  std::int64_t whole = value.scaled / kCurrencyScale;
  const std::int64_t rest = std::abs(value.scaled % kCurrencyScale);
  const std::int64_t half = kCurrencyScale / 2;
  if (rest > half || (rest == half && whole % 2 != 0)) whole += value.scaled < 0 ? -1 : 1;
  return whole;
}

// ---------------------------------------------------------------------------
// Numeric text, read exactly so that integer and currency targets round the
// written digits rather than a binary approximation of them.

struct Decimal {
  bool negative = false;
  std::string digits;         // significant digits; empty for zero
  std::int64_t exponent = 0;  // value = digits x 10^exponent
};

// Blanks and one sign, in the order the platform accepts them ("- 5" too).
void ReadLeadingPart(std::string_view& rest, bool& negative) {
  SkipBlanks(rest);
  negative = ConsumeChar(rest, '-');
  if (!negative) ConsumeChar(rest, '+');
  SkipBlanks(rest);
}

// Digits with one decimal point; thousands separators are skipped anywhere
// after the number has begun, without checking their grouping, as the
// platform does (but one before any digit or point ends the number).
// Returns false when there is no digit at all.
bool ReadMantissa(std::string_view& rest, Decimal& number) {
  bool seen_digit = false;
  bool seen_point = false;
  while (!rest.empty()) {
    const char c = rest.front();
    if (IsDigit(c)) {
      seen_digit = true;
      if (!number.digits.empty() || c != '0') number.digits.push_back(c);
      if (seen_point) --number.exponent;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else if (c != ',' || !(seen_digit || seen_point)) {
      break;
    }
    rest.remove_prefix(1);
  }
  return seen_digit;
}

// An optional "E[+|-]digits"; an exponent mark without digits is an error.
bool ReadExponent(std::string_view& rest, Decimal& number) {
  if (!ConsumeChar(rest, 'E') && !ConsumeChar(rest, 'e')) return true;
  const bool negative = ConsumeChar(rest, '-');
  if (!negative) ConsumeChar(rest, '+');
  if (rest.empty() || !IsDigit(rest.front())) return false;
  std::int64_t value = 0;
  while (!rest.empty() && IsDigit(rest.front())) {
    value = std::min(value * 10 + (rest.front() - '0'), kExponentCap);
    rest.remove_prefix(1);
  }
  number.exponent += negative ? -value : value;
  return true;
}

// Only blanks and stray thousands separators may follow the number.
bool ReadTrailingPart(std::string_view rest) {
  while (!rest.empty() && (IsBlank(rest.front()) || rest.front() == ',')) rest.remove_prefix(1);
  return rest.empty();
}

void DropTrailingZeros(Decimal& number) {
  while (!number.digits.empty() && number.digits.back() == '0') {
    number.digits.pop_back();
    ++number.exponent;
  }
  if (number.digits.empty()) number.exponent = 0;
}

// The number in `text` as the platform's numeric parser reads it under
// en-US: blanks around, a leading sign, thousands separators, a decimal
// point and an exponent. nullopt when the text is not a number.
std::optional<Decimal> ParseDecimal(std::string_view text) {
  Decimal number;
  ReadLeadingPart(text, number.negative);
  if (!ReadMantissa(text, number) || !ReadExponent(text, number) || !ReadTrailingPart(text)) {
    return std::nullopt;
  }
  DropTrailingZeros(number);
  return number;
}

// Whether dropping the digits from `first` on rounds the kept part up:
// above half, or exactly half with an odd kept part. `first` may lie before
// the digits (leading zeros) or past them (nothing dropped).
bool DroppedDigitsRoundUp(const Decimal& number, std::int64_t first, std::uint64_t kept) {
  const auto size = static_cast<std::int64_t>(number.digits.size());
  if (first < 0 || first >= size) return false;
  const char leading = number.digits[static_cast<std::size_t>(first)];
  if (leading != '5') return leading > '5';
  // Trailing zeros are gone, so any digit after the 5 makes it above half.
  return first + 1 < size || kept % 2 != 0;
}

// number x 10^shift rounded half to even; nullopt when it does not fit 64
// bits.
std::optional<std::int64_t> RoundDecimal(const Decimal& number, int shift) {
  if (number.digits.empty()) return 0;
  const auto size = static_cast<std::int64_t>(number.digits.size());
  const std::int64_t whole_digits = size + number.exponent + shift;
  if (whole_digits > std::numeric_limits<std::uint64_t>::digits10) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (std::int64_t i = 0; i < whole_digits; ++i) {
    const int digit = i < size ? number.digits[static_cast<std::size_t>(i)] - '0' : 0;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(digit);
  }
  if (DroppedDigitsRoundUp(number, whole_digits, magnitude)) ++magnitude;
  const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) +
                              (number.negative ? 1 : 0);
  if (magnitude > limit) return std::nullopt;
  return number.negative ? static_cast<std::int64_t>(0 - magnitude)
                         : static_cast<std::int64_t>(magnitude);
}

// nullopt when the value is beyond the double range; values too small for
// it become zero, as the platform ignores underflow.
std::optional<double> DecimalToDouble(const Decimal& number) {
  const double sign = number.negative ? -1.0 : 1.0;
  if (number.digits.empty()) return sign * 0.0;
  const std::int64_t magnitude = static_cast<std::int64_t>(number.digits.size()) + number.exponent;
  if (magnitude > DBL_MAX_10_EXP + 1) return std::nullopt;
  if (magnitude < DBL_MIN_10_EXP - DBL_DIG - 2) return sign * 0.0;
  // No decimal point in the text, so strtod's locale does not matter.
  const std::string text = number.digits + "e" + std::to_string(number.exponent);
  const double value = std::strtod(text.c_str(), nullptr);
  if (std::isinf(value)) return std::nullopt;
  return sign * value;
}

// ---------------------------------------------------------------------------
// Numeric view of a source value, kept in the form its type holds it so
// that each target rounds and range-checks it as the platform does for that
// source type.

using Number = std::variant<std::int64_t, Currency, double, Decimal>;

std::optional<Number> NumberOf(const Variant& in) {
  switch (in.Type()) {
    case VT_EMPTY:
      return Number(std::int64_t{0});
    case VT_BOOL:
      return Number(std::int64_t{Get<bool>(in) ? -1 : 0});
    case VT_UI1:
      return Number(std::int64_t{Get<std::uint8_t>(in)});
    case VT_I2:
      return Number(std::int64_t{Get<std::int16_t>(in)});
    case VT_I4:
      return Number(std::int64_t{Get<std::int32_t>(in)});
    case VT_I8:
      return Number(Get<std::int64_t>(in));
    case VT_R4:
      return Number(double{Get<float>(in)});
    case VT_R8:
      return Number(Get<double>(in));
    case VT_CY:
      return Number(Get<Currency>(in));
    case VT_DATE:
      return Number(Get<Date>(in).days);
    case VT_BSTR: {
      std::optional<Decimal> decimal = ParseDecimal(in.Text());
      if (!decimal) return std::nullopt;
      return Number(std::move(*decimal));
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::int64_t> AsInt64(const Number& number) {
  using Result = std::optional<std::int64_t>;
  return std::visit(Overloaded{[](std::int64_t v) -> Result { return v; },
                               [](Currency v) -> Result { return RoundCurrency(v); },
                               [](double v) -> Result { return RoundToInt64(v); },
                               [](const Decimal& v) -> Result { return RoundDecimal(v, 0); }},
                    number);
}

std::optional<double> AsDouble(const Number& number) {
  using Result = std::optional<double>;
  return std::visit(Overloaded{[](std::int64_t v) -> Result { return static_cast<double>(v); },
                               [](Currency v) -> Result {
                                 return static_cast<double>(v.scaled) /
                                        static_cast<double>(kCurrencyScale);
                               },
                               [](double v) -> Result { return v; },
                               [](const Decimal& v) -> Result { return DecimalToDouble(v); }},
                    number);
}

// The scaled currency value, rounded half to even at the fourth decimal.
std::optional<std::int64_t> AsScaledCurrency(const Number& number) {
  using Result = std::optional<std::int64_t>;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / kCurrencyScale;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min() / kCurrencyScale;
  return std::visit(
      Overloaded{
          [](std::int64_t v) -> Result {
            if (v > kMax || v < kMin) return std::nullopt;
            return v * kCurrencyScale;
          },
          [](Currency v) -> Result { return v.scaled; },
          [](double v) -> Result { return RoundToInt64(v * static_cast<double>(kCurrencyScale)); },
          [](const Decimal& v) -> Result { return RoundDecimal(v, kCurrencyDecimals); }},
      number);
}

bool IsNonZero(const Number& number) {
  // NaN counts as non-zero, as in the platform's C comparison.
  return std::visit(
      Overloaded{[](std::int64_t v) { return v != 0; }, [](Currency v) { return v.scaled != 0; },
                 [](double v) { return v != 0; },
                 [](const Decimal& v) { return !v.digits.empty(); }},
      number);
}

// ---------------------------------------------------------------------------
// Calendar dates: the arithmetic, the range and the way a day and its time
// combine are CivilDate's, shared with the database providers.

// A date as read: a day that exists, in the years 100 to 9999.
bool IsValidCalendarDate(const CivilDate& date) {
  if (date.year < 100 || date.year > 9999 || date.month < 1 || date.month > 12) return false;
  static constexpr unsigned kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = date.year % 4 == 0 && (date.year % 100 != 0 || date.year % 400 == 0);
  const unsigned last_day = kMonthDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
  return date.day >= 1 && date.day <= last_day;
}

// The fields read as a date, to be checked by IsValidCalendarDate.
CivilDate CalendarDateOf(int year, int month, int day) {
  return CivilDate{year, static_cast<unsigned>(month), static_cast<unsigned>(day)};
}

// ---------------------------------------------------------------------------
// Date text.

// Reads min_digits..max_digits decimal digits.
std::optional<int> ReadDigits(std::string_view& rest, std::size_t min_digits,
                              std::size_t max_digits) {
  std::size_t count = 0;
  int value = 0;
  while (count < max_digits && count < rest.size() && IsDigit(rest[count])) {
    value = value * 10 + (rest[count] - '0');
    ++count;
  }
  if (count < min_digits) return std::nullopt;
  rest.remove_prefix(count);
  return value;
}

// "YYYY-M-D" (month and day of one or two digits).
std::optional<CivilDate> ReadIsoDate(std::string_view& rest) {
  std::string_view cursor = rest;
  const std::optional<int> year = ReadDigits(cursor, 4, 4);
  if (!year || !ConsumeChar(cursor, '-')) return std::nullopt;
  const std::optional<int> month = ReadDigits(cursor, 1, 2);
  if (!month || !ConsumeChar(cursor, '-')) return std::nullopt;
  const std::optional<int> day = ReadDigits(cursor, 1, 2);
  if (!day) return std::nullopt;
  rest = cursor;
  return CalendarDateOf(*year, *month, *day);
}

// "M/D/YYYY", the en-US short date.
std::optional<CivilDate> ReadUsDate(std::string_view& rest) {
  std::string_view cursor = rest;
  const std::optional<int> month = ReadDigits(cursor, 1, 2);
  if (!month || !ConsumeChar(cursor, '/')) return std::nullopt;
  const std::optional<int> day = ReadDigits(cursor, 1, 2);
  if (!day || !ConsumeChar(cursor, '/')) return std::nullopt;
  const std::optional<int> year = ReadDigits(cursor, 4, 4);
  if (!year) return std::nullopt;
  rest = cursor;
  return CalendarDateOf(*year, *month, *day);
}

// Hour as written with an optional AM/PM marker, converted to 0..23.
std::optional<int> ApplyDayHalf(std::string_view& rest, int hour) {
  SkipBlanks(rest);
  const bool marked = rest.size() >= 2 && LowerAscii(rest[1]) == 'm';
  if (!marked) return hour <= 23 ? std::optional(hour) : std::nullopt;
  const char half = LowerAscii(rest[0]);
  if ((half != 'a' && half != 'p') || hour < 1 || hour > 12) return std::nullopt;
  rest.remove_prefix(2);
  return hour % 12 + (half == 'p' ? 12 : 0);
}

// "h:mm[:ss][ AM|PM]" as seconds since midnight.
std::optional<std::int64_t> ReadTime(std::string_view& rest) {
  const std::optional<int> hour = ReadDigits(rest, 1, 2);
  if (!hour || !ConsumeChar(rest, ':')) return std::nullopt;
  const std::optional<int> minute = ReadDigits(rest, 1, 2);
  if (!minute || *minute > 59) return std::nullopt;
  int second = 0;
  if (ConsumeChar(rest, ':')) {
    const std::optional<int> read = ReadDigits(rest, 1, 2);
    if (!read || *read > 59) return std::nullopt;
    second = *read;
  }
  const std::optional<int> hour24 = ApplyDayHalf(rest, *hour);
  if (!hour24) return std::nullopt;
  return std::int64_t{*hour24} * 3600 + *minute * 60 + second;
}

// The time that may follow a date: after blanks, or after "T" in ISO form.
std::optional<std::int64_t> ReadTimeAfterDate(std::string_view& rest, bool iso) {
  if (rest.empty()) return 0;
  if (!(iso && ConsumeChar(rest, 'T'))) {
    if (!IsBlank(rest.front())) return std::nullopt;
    SkipBlanks(rest);
  }
  return ReadTime(rest);
}

// Date text in the forms the component writes and reads: ISO
// "YYYY-MM-DD[( |T)HH:MM[:SS]]", en-US "M/D/YYYY[ h:mm[:ss][ AM|PM]]", or a
// time alone (so that the text of a time-only date reads back).
std::optional<double> ParseDateText(std::string_view text) {
  std::string_view rest = TrimSpace(text);
  std::optional<CivilDate> date = ReadIsoDate(rest);
  const bool iso = date.has_value();
  if (!iso) date = ReadUsDate(rest);
  const std::optional<std::int64_t> seconds = date ? ReadTimeAfterDate(rest, iso) : ReadTime(rest);
  if (!seconds || !rest.empty()) return std::nullopt;
  const auto seconds_of_day = static_cast<double>(*seconds);
  if (!date) return DateOf(0, seconds_of_day).days;
  if (!IsValidCalendarDate(*date)) return std::nullopt;
  return DateOf(DayNumberFromCivil(date->year, date->month, date->day), seconds_of_day).days;
}

std::string FormatTime(std::int64_t seconds) {
  const std::int64_t hour = seconds / 3600;
  const std::int64_t hour12 = hour % 12 == 0 ? 12 : hour % 12;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d %s", static_cast<int>(hour12),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                hour < 12 ? "AM" : "PM");
  return buffer;
}

std::string FormatCalendarDate(const CivilDate& date) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%u/%u/%04d", date.month, date.day,
                static_cast<int>(date.year));
  return buffer;
}

// The en-US short form the platform writes: the date alone when there is
// no time, the time alone when the day is the origin, both otherwise. The
// time is rounded to the second. nullopt outside the date range.
std::optional<std::string> FormatDate(Date date) {
  if (!InDateRange(date.days)) return std::nullopt;
  const double whole = std::trunc(date.days);
  const double partial = std::fabs(date.days - whole);
  const double exact_seconds = partial * static_cast<double>(kSecondsPerDay);
  auto seconds = static_cast<std::int64_t>(std::floor(exact_seconds));
  if (exact_seconds - static_cast<double>(seconds) > 0.5) ++seconds;
  auto serial = static_cast<std::int64_t>(whole);
  if (seconds == kSecondsPerDay) {
    seconds = 0;
    ++serial;
  }
  if (whole == 0) return FormatTime(seconds);
  std::string text = FormatCalendarDate(CivilFromDayNumber(serial));
  if (partial < 1e-12) return text;
  return text + " " + FormatTime(seconds);
}

// ---------------------------------------------------------------------------
// Number text.

// printf's %G: at most `digits` significant digits, trailing zeros dropped,
// exponent form ("1E+20", "1.5E-05") below 1E-4 or from 1E+digits on. A
// negative value that prints as zero is written "0".
std::string FormatReal(double value, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*G", digits, value);
  const std::string text = buffer;
  if (text.front() == '-' && text.find_first_not_of("0.", 1) == std::string::npos) return "0";
  return text;
}

// Up to four decimals, trailing zeros dropped ("1.5", "12").
std::string FormatCurrency(Currency value) {
  const std::uint64_t magnitude = value.scaled < 0 ? 0 - static_cast<std::uint64_t>(value.scaled)
                                                   : static_cast<std::uint64_t>(value.scaled);
  const auto scale = static_cast<std::uint64_t>(kCurrencyScale);
  std::string text = (value.scaled < 0 ? "-" : "") + std::to_string(magnitude / scale);
  std::uint64_t fraction = magnitude % scale;
  if (fraction == 0) return text;
  int decimals = kCurrencyDecimals;
  while (fraction % 10 == 0) {
    fraction /= 10;
    --decimals;
  }
  const std::string fraction_digits = std::to_string(fraction);
  return text + "." +
         std::string(static_cast<std::size_t>(decimals) - fraction_digits.size(), '0') +
         fraction_digits;
}

// ---------------------------------------------------------------------------
// Conversions by target. Each leaves `out` alone on failure.

// Any plain value gives way to null, as on the platform; objects and arrays
// do not convert.
std::int32_t ChangeToNull(const Variant& in, Variant& out) {
  const VarType type = in.Type();
  if (type == VT_DISPATCH || type == kByteArrayType || type == kValueArrayType) {
    return kErrDispTypeMismatch;
  }
  out = Variant::MakeNull();
  return kOk;
}

template <typename Int>
std::int32_t ChangeToInteger(const Variant& in, Variant& out) {
  const std::optional<Number> number = NumberOf(in);
  if (!number) return kErrDispTypeMismatch;
  const std::optional<std::int64_t> value = AsInt64(*number);
  if (!value || !std::in_range<Int>(*value)) return kErrDispOverflow;
  out = Variant(static_cast<Int>(*value));
  return kOk;
}

std::int32_t ChangeToByte(const Variant& in, Variant& out) {
  // The platform stores the boolean's bits, so true becomes 255, not an
  // overflow of -1.
  if (in.Type() == VT_BOOL) {
    out = Variant(static_cast<std::uint8_t>(Get<bool>(in) ? 255 : 0));
    return kOk;
  }
  return ChangeToInteger<std::uint8_t>(in, out);
}

std::int32_t ChangeToDouble(const Variant& in, Variant& out) {
  const std::optional<Number> number = NumberOf(in);
  if (!number) return kErrDispTypeMismatch;
  const std::optional<double> value = AsDouble(*number);
  if (!value) return kErrDispOverflow;
  out = Variant(*value);
  return kOk;
}

std::int32_t ChangeToFloat(const Variant& in, Variant& out) {
  const std::optional<Number> number = NumberOf(in);
  if (!number) return kErrDispTypeMismatch;
  const std::optional<double> value = AsDouble(*number);
  if (!value || std::fabs(*value) > FLT_MAX) return kErrDispOverflow;
  // The platform's text parser also refuses what a float holds only as a
  // subnormal.
  if (std::holds_alternative<Decimal>(*number) && *value != 0 && std::fabs(*value) < FLT_MIN) {
    return kErrDispOverflow;
  }
  out = Variant(static_cast<float>(*value));
  return kOk;
}

std::int32_t ChangeToCurrency(const Variant& in, Variant& out) {
  const std::optional<Number> number = NumberOf(in);
  if (!number) return kErrDispTypeMismatch;
  const std::optional<std::int64_t> scaled = AsScaledCurrency(*number);
  if (!scaled) return kErrDispOverflow;
  out = Variant(Currency{*scaled});
  return kOk;
}

std::int32_t ChangeToDate(const Variant& in, Variant& out) {
  if (in.IsText()) {
    const std::optional<double> days = ParseDateText(in.Text());
    if (!days) return kErrDispTypeMismatch;
    out = Variant(Date{*days});
    return kOk;
  }
  const std::optional<Number> number = NumberOf(in);
  if (!number) return kErrDispTypeMismatch;
  const std::optional<double> days = AsDouble(*number);
  if (!days || !InDateRange(*days)) return kErrDispOverflow;
  out = Variant(Date{*days});
  return kOk;
}

// The words the platform reads as booleans (it never writes them here).
std::optional<bool> BooleanWord(std::string_view text) {
  if (EqualsIgnoringCase(text, "true") || text == "#TRUE#") return true;
  if (EqualsIgnoringCase(text, "false") || text == "#FALSE#") return false;
  return std::nullopt;
}

std::int32_t ChangeTextToBool(const std::string& text, Variant& out) {
  if (const std::optional<bool> word = BooleanWord(text)) {
    out = Variant(*word);
    return kOk;
  }
  // Otherwise the text is read as a double, overflow and all.
  const std::optional<Decimal> number = ParseDecimal(text);
  if (!number) return kErrDispTypeMismatch;
  const std::optional<double> value = DecimalToDouble(*number);
  if (!value) return kErrDispOverflow;
  out = Variant(*value != 0);
  return kOk;
}

std::int32_t ChangeToBool(const Variant& in, Variant& out) {
  if (in.IsText()) return ChangeTextToBool(in.Text(), out);
  const std::optional<Number> number = NumberOf(in);
  if (!number) return kErrDispTypeMismatch;
  out = Variant(IsNonZero(*number));
  return kOk;
}

// nullopt for the types that have no text form.
std::optional<std::string> TextOfScalar(const Variant& in) {
  switch (in.Type()) {
    case VT_EMPTY:
      return std::string();
    case VT_BOOL:  // flags 0: the numeric form, not "True"/"False"
      return std::string(Get<bool>(in) ? "-1" : "0");
    case VT_UI1:
      return std::to_string(Get<std::uint8_t>(in));
    case VT_I2:
      return std::to_string(Get<std::int16_t>(in));
    case VT_I4:
      return std::to_string(Get<std::int32_t>(in));
    case VT_I8:
      return std::to_string(Get<std::int64_t>(in));
    case VT_R4:
      return FormatReal(Get<float>(in), kFloatDigits);
    case VT_R8:
      return FormatReal(Get<double>(in), kDoubleDigits);
    case VT_CY:
      return FormatCurrency(Get<Currency>(in));
    default:
      return std::nullopt;
  }
}

std::int32_t ChangeToText(const Variant& in, Variant& out) {
  if (in.Type() == VT_DATE) {
    std::optional<std::string> text = FormatDate(Get<Date>(in));
    if (!text) return kErrDispOverflow;
    out = Variant(std::move(*text));
    return kOk;
  }
  if (in.Type() == kByteArrayType) {
    out = Variant(std::string(in.Bytes().begin(), in.Bytes().end()));
    return kOk;
  }
  std::optional<std::string> text = TextOfScalar(in);
  if (!text) return kErrDispTypeMismatch;
  out = Variant(std::move(*text));
  return kOk;
}

std::int32_t ChangeToBytes(const Variant& in, Variant& out) {
  if (!in.IsText()) return kErrDispTypeMismatch;
  out = Variant(ByteArray(in.Text().begin(), in.Text().end()));
  return kOk;
}

bool IsSupportedTarget(VarType target) {
  switch (static_cast<unsigned>(target)) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_BOOL:
    case VT_UI1:
    case VT_I8:
    case kByteArrayType:
    case kValueArrayType:
      return true;
    default:
      return false;
  }
}

std::int32_t Convert(const Variant& in, VarType target, Variant& out) {
  if (target == VT_EMPTY) return kOk;  // `out` is already empty
  if (in.Type() == target) {
    out = in;
    return kOk;
  }
  if (in.IsNull()) return kErrDispTypeMismatch;
  switch (static_cast<unsigned>(target)) {
    case VT_NULL:
      return ChangeToNull(in, out);
    case VT_I2:
      return ChangeToInteger<std::int16_t>(in, out);
    case VT_I4:
      return ChangeToInteger<std::int32_t>(in, out);
    case VT_I8:
      return ChangeToInteger<std::int64_t>(in, out);
    case VT_UI1:
      return ChangeToByte(in, out);
    case VT_R4:
      return ChangeToFloat(in, out);
    case VT_R8:
      return ChangeToDouble(in, out);
    case VT_CY:
      return ChangeToCurrency(in, out);
    case VT_DATE:
      return ChangeToDate(in, out);
    case VT_BOOL:
      return ChangeToBool(in, out);
    case VT_BSTR:
      return ChangeToText(in, out);
    case kByteArrayType:
      return ChangeToBytes(in, out);
    default:  // objects and arrays of values come only from themselves
      return kErrDispTypeMismatch;
  }
}

const char* DescriptionOf(std::int32_t code) {
  switch (code) {
    case kErrDispTypeMismatch:
      return "Type mismatch.";
    case kErrDispOverflow:
      return "Out of present range.";
    case kErrDispBadVarType:
      return "Bad variable type.";
    default:
      return "Conversion failed.";
  }
}

}  // namespace

VarType Variant::Type() const {
  // Indexed by the alternatives of Storage, in their order.
  static constexpr VarType kTypes[] = {
      VT_EMPTY, VT_NULL, VT_I2,  VT_I4, VT_R4,          VT_R8,           VT_CY,      VT_DATE,
      VT_BSTR,  VT_BOOL, VT_UI1, VT_I8, kByteArrayType, kValueArrayType, VT_DISPATCH};
  static_assert(std::size(kTypes) == std::variant_size_v<Storage>);
  return kTypes[value_.index()];
}

std::int32_t Variant::ToInt32() const { return Get<std::int32_t>(ConvertTo(*this, VT_I4)); }

std::int64_t Variant::ToInt64() const { return Get<std::int64_t>(ConvertTo(*this, VT_I8)); }

double Variant::ToDouble() const { return Get<double>(ConvertTo(*this, VT_R8)); }

bool Variant::ToBool() const { return Get<bool>(ConvertTo(*this, VT_BOOL)); }

std::string Variant::ToText() const { return ConvertTo(*this, VT_BSTR).Text(); }

std::string Variant::ToTextOrEmpty() const { return IsEmptyOrNull() ? std::string() : ToText(); }

bool operator==(const Variant& a, const Variant& b) {
  if (a.value_.index() != b.value_.index()) return false;
  if (const auto* left = std::get_if<std::shared_ptr<VariantArray>>(&a.value_)) {
    const auto& right = std::get<std::shared_ptr<VariantArray>>(b.value_);
    return *left == right || **left == *right;
  }
  return a.value_ == b.value_;
}

std::int32_t ChangeType(Variant& out, const Variant& in, VarType target) {
  if (!IsSupportedTarget(target)) return kErrDispBadVarType;
  // Converted aside so that `out` survives a failure, even when it is `in`.
  Variant result;
  const std::int32_t code = Convert(in, target, result);
  if (code == kOk) out = std::move(result);
  return code;
}

Variant ConvertTo(const Variant& in, VarType target) {
  Variant out;
  const std::int32_t code = ChangeType(out, in, target);
  if (code != kOk) throw ComError(code, "Variant", DescriptionOf(code));
  return out;
}

}  // namespace fa
