/*
 * Pins down the conversion rules of Variant, a value that carries its own type code. Most tests
 * feed a table of inputs, targets and expected results to ExpectConversions or ExpectFailures,
 * which call ChangeType and compare through Show, so the type of a result counts as much as its
 * value. ChangeType reports by return code and ConvertTo by raising ComError; a later test covers
 * the second way. Equality between variants is tested apart, at the end.
 */
#include "values/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "values/ComError.h"

namespace fa {
namespace {

// An array's type code is the array flag combined with the code of its elements; the cast turns
// the combined bits back into a VarType.
constexpr VarType kByteArrayType = static_cast<VarType>(VT_ARRAY | VT_UI1);
constexpr VarType kValueArrayType = static_cast<VarType>(VT_ARRAY | VT_VARIANT);

// Adds nothing to Object: the tests need just an identity to hold, copy and compare.
class Thing : public Object {};

// Type code and exact value, so that a failing case names what it got.
std::string Show(const Variant& value) {
  std::ostringstream out;
  // Seventeen significant digits tell any two different doubles apart, so equal texts mean equal
  // values and not merely close ones. Empty and null match no branch below and show their type
  // code alone.
  out << "vt" << value.Type() << ":" << std::setprecision(17);
  std::visit(
      [&out](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        // Cast to int because a stream would write a uint8_t as a character.
        if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, bool>) {
          out << static_cast<int>(held);
        } else if constexpr (std::is_arithmetic_v<T>) {
          out << held;
        } else if constexpr (std::is_same_v<T, Currency>) {
          out << held.scaled << "/10000";
        } else if constexpr (std::is_same_v<T, Date>) {
          out << held.days;
        } else if constexpr (std::is_same_v<T, std::string>) {
          out << std::quoted(held);
        } else if constexpr (std::is_same_v<T, ByteArray>) {
          for (const std::uint8_t byte : held) out << static_cast<int>(byte) << ' ';
        } else if constexpr (std::is_same_v<T, std::shared_ptr<VariantArray>>) {
          // Elements are shown through Show again, so nested arrays and the type of each element
          // take part in the comparison.
          for (const Variant& element : *held) out << '[' << Show(element) << ']';
        } else if constexpr (std::is_same_v<T, std::shared_ptr<Object>>) {
          // The address stands for the object: two objects show alike only if they are the same
          // one.
          out << held.get();
        }
      },
      value.Raw());
  return out.str();
}

// A conversion that must succeed. The type of expected matters: Variant(2) does not match a result
// of type VT_I2, which needs std::int16_t{2}.
struct Conversion {
  Variant input;
  VarType target;
  Variant expected;
};

// A conversion that must be refused, with the exact error code.
struct Failure {
  Variant input;
  VarType target;
  std::int32_t code;
};

void ExpectConversions(const std::vector<Conversion>& cases) {
  for (const Conversion& c : cases) {
    Variant out;
    const std::int32_t code = ChangeType(out, c.input, c.target);
    EXPECT_EQ(code, kOk) << Show(c.input) << " to vt" << c.target;
    EXPECT_EQ(Show(out), Show(c.expected)) << Show(c.input) << " to vt" << c.target;
  }
}

void ExpectFailures(const std::vector<Failure>& cases) {
  for (const Failure& c : cases) {
    // Starts with a recognizable value, because a failed ChangeType must leave its output as it
    // was.
    Variant out("untouched");
    const std::int32_t code = ChangeType(out, c.input, c.target);
    EXPECT_EQ(code, c.code) << std::hex << Show(c.input) << " to vt" << c.target;
    EXPECT_EQ(Show(out), Show(Variant("untouched"))) << Show(c.input) << " to vt" << c.target;
  }
}

// A time as the fraction of a day that Date adds to its day number: 13:05:09 is 47109 seconds, and
// 47109 / 86400 is about 0.545243.
double TimeOfDay(int hour, int minute, int second) {
  return (hour * 3600 + minute * 60 + second) / 86400.0;
}

// The C++ type of the argument decides the type code, so a plain 1 gives VT_I4 and 1.0 gives
// VT_R8. A literal such as "a" must arrive as text and not slip into bool, to which a pointer
// converts implicitly.
TEST(Variant, ReportsTheTypeCodeOfEachHeldValue) {
  const std::vector<std::pair<Variant, VarType>> cases = {
      {Variant(), VT_EMPTY},
      {Variant::MakeNull(), VT_NULL},
      {Variant(std::int16_t{1}), VT_I2},
      {Variant(1), VT_I4},
      {Variant(1.0f), VT_R4},
      {Variant(1.0), VT_R8},
      {Variant(Currency{1}), VT_CY},
      {Variant(Date{1}), VT_DATE},
      {Variant("a"), VT_BSTR},
      {Variant(true), VT_BOOL},
      {Variant(std::uint8_t{1}), VT_UI1},
      {Variant(std::int64_t{1}), VT_I8},
      {Variant(ByteArray{1}), kByteArrayType},
      {Variant(VariantArray{Variant(1)}), kValueArrayType},
      {Variant(std::make_shared<Thing>()), VT_DISPATCH},
  };
  for (const auto& [value, type] : cases) EXPECT_EQ(value.Type(), type) << Show(value);
}

// Blanks around the number and after the sign, group commas, and exponents are accepted even for
// integer targets. Currency holds ten-thousandths, so "12.34567" becomes 123456.7 and rounds to
// 123457. A magnitude too small for a double, 1E-400, becomes zero instead of an error.
TEST(Variant, ReadsNumbersFromText) {
  ExpectConversions({
      {Variant(" 42 "), VT_I4, Variant(42)},
      {Variant("+7"), VT_I4, Variant(7)},
      {Variant("- 7"), VT_I4, Variant(-7)},
      {Variant("-1,234"), VT_I4, Variant(-1234)},
      {Variant("1,234,567.5"), VT_R8, Variant(1234567.5)},
      {Variant("1.5E3"), VT_I4, Variant(1500)},
      {Variant("1.5e-3"), VT_R8, Variant(0.0015)},
      {Variant("2E+2"), VT_I2, Variant(std::int16_t{200})},
      {Variant(".5"), VT_R8, Variant(0.5)},
      {Variant("007"), VT_UI1, Variant(std::uint8_t{7})},
      {Variant("-32768"), VT_I2, Variant(std::int16_t{-32768})},
      {Variant("9223372036854775807"), VT_I8, Variant(std::numeric_limits<std::int64_t>::max())},
      {Variant("-9223372036854775808"), VT_I8, Variant(std::numeric_limits<std::int64_t>::min())},
      {Variant("12.34567"), VT_CY, Variant(Currency{123457})},
      {Variant("-0.5"), VT_R4, Variant(-0.5f)},
      {Variant("1E-400"), VT_R8, Variant(0.0)},
      {Variant("0.1"), VT_R8, Variant(0.1)},
  });
}

// True is -1 as a number, with all bits set, which is why it gives -10000 as Currency and 255 as
// an unsigned byte. In the other direction anything but zero is true, tested before any rounding:
// "-0.5" would round to 0 yet reads as true.
TEST(Variant, ReadsBooleansFromTextAndNumbers) {
  ExpectConversions({
      {Variant("True"), VT_BOOL, Variant(true)},
      {Variant("fAlSe"), VT_BOOL, Variant(false)},
      {Variant("#TRUE#"), VT_BOOL, Variant(true)},
      {Variant("0"), VT_BOOL, Variant(false)},
      {Variant("-0.5"), VT_BOOL, Variant(true)},
      {Variant(" 2 "), VT_BOOL, Variant(true)},
      {Variant(7), VT_BOOL, Variant(true)},
      {Variant(0.0), VT_BOOL, Variant(false)},
      {Variant(Currency{1}), VT_BOOL, Variant(true)},
      {Variant(Date{0.5}), VT_BOOL, Variant(true)},
      {Variant(true), VT_I4, Variant(-1)},
      {Variant(true), VT_I8, Variant(std::int64_t{-1})},
      {Variant(true), VT_R8, Variant(-1.0)},
      {Variant(true), VT_CY, Variant(Currency{-10000})},
      {Variant(true), VT_DATE, Variant(Date{-1})},
      // The platform keeps the boolean's bits rather than overflowing.
      {Variant(true), VT_UI1, Variant(std::uint8_t{255})},
      {Variant(false), VT_I2, Variant(std::int16_t{0})},
  });
}

// A tie goes to the even neighbour, on both sides of zero: 2.5 gives 2, 3.5 gives 4, -2.5 gives
// -2. The range is checked after rounding, so "254.5" fits a byte as 254, "-0.5" fits as 0, and
// -2147483648.5 still lands on the smallest 32-bit integer. For Currency the value is scaled
// first: "0.00015" is 1.5 ten-thousandths and becomes 2.
TEST(Variant, RoundsHalfToEvenWhenDroppingFractions) {
  ExpectConversions({
      {Variant("2.5"), VT_I4, Variant(2)},
      {Variant("3.5"), VT_I4, Variant(4)},
      {Variant("-2.5"), VT_I4, Variant(-2)},
      {Variant("-3.5"), VT_I4, Variant(-4)},
      {Variant("0.5"), VT_I4, Variant(0)},
      {Variant("2.5000001"), VT_I4, Variant(3)},
      {Variant("2.4999999"), VT_I4, Variant(2)},
      {Variant("254.5"), VT_UI1, Variant(std::uint8_t{254})},
      {Variant("-0.5"), VT_UI1, Variant(std::uint8_t{0})},
      {Variant(2.5), VT_I4, Variant(2)},
      {Variant(3.5), VT_I2, Variant(std::int16_t{4})},
      {Variant(-2.5), VT_I8, Variant(std::int64_t{-2})},
      {Variant(-3.5), VT_I4, Variant(-4)},
      {Variant(2.6), VT_I4, Variant(3)},
      {Variant(-2147483648.5), VT_I4, Variant(std::numeric_limits<std::int32_t>::min())},
      {Variant(1.5f), VT_I4, Variant(2)},
      {Variant(Currency{25000}), VT_I4, Variant(2)},
      {Variant(Currency{35000}), VT_I4, Variant(4)},
      {Variant(Currency{-25000}), VT_I4, Variant(-2)},
      {Variant(Currency{-35000}), VT_I8, Variant(std::int64_t{-4})},
      {Variant(Currency{25001}), VT_I4, Variant(3)},
      {Variant(Date{2.5}), VT_I4, Variant(2)},
      // Currency keeps four decimals and rounds the fifth the same way.
      {Variant("0.00005"), VT_CY, Variant(Currency{0})},
      {Variant("0.00015"), VT_CY, Variant(Currency{2})},
      {Variant("-0.00025"), VT_CY, Variant(Currency{-2})},
      {Variant(1.23456), VT_CY, Variant(Currency{12346})},
  });
}

// A float widened to double keeps its own error: 0.1f becomes about 0.100000001490116, not 0.1.
// The last two rows are the ends of the date range, 12/31/9999 and 1/1/0100; one day beyond either
// overflows, as a later test shows.
TEST(Variant, ConvertsBetweenNumbers) {
  ExpectConversions({
      {Variant(300), VT_I2, Variant(std::int16_t{300})},
      {Variant(std::int16_t{-5}), VT_I8, Variant(std::int64_t{-5})},
      {Variant(std::uint8_t{200}), VT_I2, Variant(std::int16_t{200})},
      {Variant(std::int64_t{1} << 40), VT_R8, Variant(1099511627776.0)},
      {Variant(7), VT_CY, Variant(Currency{70000})},
      {Variant(Currency{15000}), VT_R8, Variant(1.5)},
      {Variant(0.1), VT_R4, Variant(0.1f)},
      {Variant(0.1f), VT_R8, Variant(static_cast<double>(0.1f))},
      {Variant(Date{45000.75}), VT_R8, Variant(45000.75)},
      {Variant(45000.5), VT_DATE, Variant(Date{45000.5})},
      {Variant(2958465), VT_DATE, Variant(Date{2958465})},
      {Variant(-657434), VT_DATE, Variant(Date{-657434})},
  });
}

TEST(Variant, WritesNumbersAsText) {
  ExpectConversions({
      {Variant(-42), VT_BSTR, Variant("-42")},
      {Variant(std::uint8_t{255}), VT_BSTR, Variant("255")},
      {Variant(std::numeric_limits<std::int64_t>::min()), VT_BSTR, Variant("-9223372036854775808")},
      {Variant(0.1), VT_BSTR, Variant("0.1")},
      {Variant(1.5), VT_BSTR, Variant("1.5")},
      {Variant(100.0), VT_BSTR, Variant("100")},
      {Variant(-3.25), VT_BSTR, Variant("-3.25")},
      {Variant(1e20), VT_BSTR, Variant("1E+20")},
      {Variant(1.5e-5), VT_BSTR, Variant("1.5E-05")},
      {Variant(123456789012345.0), VT_BSTR, Variant("123456789012345")},
      {Variant(1e15), VT_BSTR, Variant("1E+15")},
      {Variant(0.0001), VT_BSTR, Variant("0.0001")},
      {Variant(0.00001), VT_BSTR, Variant("1E-05")},
      {Variant(1.0 / 3), VT_BSTR, Variant("0.333333333333333")},
      {Variant(0.1 + 0.2), VT_BSTR, Variant("0.3")},
      {Variant(-0.0), VT_BSTR, Variant("0")},
      {Variant(0.1f), VT_BSTR, Variant("0.1")},
      {Variant(1.0f / 3), VT_BSTR, Variant("0.3333333")},
      {Variant(1e10f), VT_BSTR, Variant("1E+10")},
      {Variant(Currency{15000}), VT_BSTR, Variant("1.5")},
      {Variant(Currency{120000}), VT_BSTR, Variant("12")},
      {Variant(Currency{12345}), VT_BSTR, Variant("1.2345")},
      {Variant(Currency{-5}), VT_BSTR, Variant("-0.0005")},
      {Variant(Currency{-10500}), VT_BSTR, Variant("-1.05")},
      {Variant(true), VT_BSTR, Variant("-1")},
      {Variant(false), VT_BSTR, Variant("0")},
  });
}

// Day 0 is 12/30/1899. A midnight time is left out, and day 0 shows its time alone, so Date{0} is
// "12:00:00 AM". Below zero the whole part counts days back while the fraction still counts
// forward from midnight: -1.25 is 12/29/1899 at 6:00 AM, not 6:00 PM of the day before.
TEST(Variant, WritesDatesInTheShortUsForm) {
  ExpectConversions({
      {Variant(Date{45000}), VT_BSTR, Variant("3/15/2023")},
      {Variant(Date{45000.5}), VT_BSTR, Variant("3/15/2023 12:00:00 PM")},
      {Variant(Date{45000 + TimeOfDay(13, 5, 9)}), VT_BSTR, Variant("3/15/2023 1:05:09 PM")},
      {Variant(Date{45000 + TimeOfDay(0, 0, 1)}), VT_BSTR, Variant("3/15/2023 12:00:01 AM")},
      {Variant(Date{2}), VT_BSTR, Variant("1/1/1900")},
      {Variant(Date{0}), VT_BSTR, Variant("12:00:00 AM")},
      {Variant(Date{0.25}), VT_BSTR, Variant("6:00:00 AM")},
      {Variant(Date{-1.25}), VT_BSTR, Variant("12/29/1899 6:00:00 AM")},
      {Variant(Date{-657434}), VT_BSTR, Variant("1/1/0100")},
      {Variant(Date{2958465}), VT_BSTR, Variant("12/31/9999")},
      // Rounded to the second, carrying into the next day.
      {Variant(Date{45000 + TimeOfDay(23, 59, 59) + 0.9 / 86400}), VT_BSTR,
       Variant("3/16/2023 12:00:00 AM")},
  });
}

// Both the ISO order and the US order are read. AM and PM are optional: 18:00 without them is
// taken on the 24-hour clock, 12:30 am is half past midnight, and 12:30 PM stays 12:30. A time by
// itself falls on day 0. Before that day the fraction is subtracted, so 12/29/1899 6:00 AM is -1 -
// 0.25 = -1.25.
TEST(Variant, ReadsDatesFromText) {
  ExpectConversions({
      {Variant("2023-03-15"), VT_DATE, Variant(Date{45000})},
      {Variant(" 2023-3-5 "), VT_DATE, Variant(Date{44990})},
      {Variant("2023-03-15 13:05"), VT_DATE, Variant(Date{45000 + TimeOfDay(13, 5, 0)})},
      {Variant("2023-03-15 13:05:09"), VT_DATE, Variant(Date{45000 + TimeOfDay(13, 5, 9)})},
      {Variant("2023-03-15T13:05:09"), VT_DATE, Variant(Date{45000 + TimeOfDay(13, 5, 9)})},
      {Variant("3/15/2023"), VT_DATE, Variant(Date{45000})},
      {Variant("3/15/2023 1:05:09 PM"), VT_DATE, Variant(Date{45000 + TimeOfDay(13, 5, 9)})},
      {Variant("3/15/2023 12:30 am"), VT_DATE, Variant(Date{45000 + TimeOfDay(0, 30, 0)})},
      {Variant("3/15/2023 12:30 PM"), VT_DATE, Variant(Date{45000 + TimeOfDay(12, 30, 0)})},
      {Variant("3/15/2023 18:00"), VT_DATE, Variant(Date{45000.75})},
      {Variant("2/29/2024"), VT_DATE, Variant(Date{45351})},
      {Variant("12/29/1899 6:00 AM"), VT_DATE, Variant(Date{-1.25})},
      {Variant("6:00:00 AM"), VT_DATE, Variant(Date{0.25})},
  });
}

TEST(Variant, ReadsBackTheDateTextItWrites) {
  // The samples fall on whole seconds, since the text keeps nothing finer. They cover a date
  // alone, a time alone, both together, and a day before day 0.
  for (const double days : {45000.0, 45000.5, 45000 + TimeOfDay(13, 5, 9), 0.25, -1.25, 2.0}) {
    Variant text;
    ASSERT_EQ(ChangeType(text, Variant(Date{days}), VT_BSTR), kOk) << days;
    Variant back;
    ASSERT_EQ(ChangeType(back, text, VT_DATE), kOk) << text.Text();
    EXPECT_EQ(Show(back), Show(Variant(Date{days}))) << text.Text();
  }
}

// Empty turns into the zero or blank value of a plain target type, while null turns into nothing
// but null or empty.
TEST(Variant, AppliesTheEmptyAndNullRules) {
  ExpectConversions({
      {Variant(), VT_I4, Variant(0)},
      {Variant(), VT_UI1, Variant(std::uint8_t{0})},
      {Variant(), VT_R8, Variant(0.0)},
      {Variant(), VT_CY, Variant(Currency{0})},
      {Variant(), VT_BSTR, Variant("")},
      {Variant(), VT_BOOL, Variant(false)},
      {Variant(), VT_DATE, Variant(Date{0})},
      {Variant(), VT_NULL, Variant::MakeNull()},
      {Variant::MakeNull(), VT_NULL, Variant::MakeNull()},
      {Variant::MakeNull(), VT_EMPTY, Variant()},
      // Any value gives up its value for empty; a plain value may become null.
      {Variant(5), VT_EMPTY, Variant()},
      {Variant("x"), VT_EMPTY, Variant()},
      {Variant(std::make_shared<Thing>()), VT_EMPTY, Variant()},
      {Variant(VariantArray{Variant(1)}), VT_EMPTY, Variant()},
      {Variant(5), VT_NULL, Variant::MakeNull()},
      {Variant("x"), VT_NULL, Variant::MakeNull()},
  });
  // A byte array has no such blank value for empty: it is refused like null, although the text ""
  // does convert to an array of no bytes.
  ExpectFailures({
      {Variant::MakeNull(), VT_I4, kErrDispTypeMismatch},
      {Variant::MakeNull(), VT_BSTR, kErrDispTypeMismatch},
      {Variant::MakeNull(), VT_BOOL, kErrDispTypeMismatch},
      {Variant::MakeNull(), VT_DATE, kErrDispTypeMismatch},
      {Variant::MakeNull(), kByteArrayType, kErrDispTypeMismatch},
      {Variant(), kByteArrayType, kErrDispTypeMismatch},
  });
}

// Text that does not read as a number is a mismatch; a number that reads well but does not fit its
// target is an overflow. Fit is judged after rounding: "255.5" goes to 256 and 2147483647.5 to
// 2147483648, each one too many. Currency ends at 922337203685477.5807, so a last digit of 8
// overflows. NaN and infinity count as overflow, and so does "1E400" for a boolean, though it is
// plainly not zero.
TEST(Variant, TellsMismatchFromOverflow) {
  ExpectFailures({
      {Variant("abc"), VT_I4, kErrDispTypeMismatch},
      {Variant(""), VT_I4, kErrDispTypeMismatch},
      {Variant("   "), VT_R8, kErrDispTypeMismatch},
      {Variant("True"), VT_I4, kErrDispTypeMismatch},
      {Variant("false"), VT_R8, kErrDispTypeMismatch},
      {Variant("12abc"), VT_I4, kErrDispTypeMismatch},
      {Variant("1.2.3"), VT_R8, kErrDispTypeMismatch},
      {Variant(",5"), VT_I4, kErrDispTypeMismatch},
      {Variant("1E"), VT_R8, kErrDispTypeMismatch},
      {Variant("--5"), VT_I4, kErrDispTypeMismatch},
      {Variant("."), VT_R8, kErrDispTypeMismatch},
      {Variant("abc"), VT_BOOL, kErrDispTypeMismatch},
      {Variant(" true"), VT_BOOL, kErrDispTypeMismatch},
      {Variant("abc"), VT_CY, kErrDispTypeMismatch},
      {Variant("99999999999"), VT_I4, kErrDispOverflow},
      {Variant("2147483648"), VT_I4, kErrDispOverflow},
      {Variant("32768"), VT_I2, kErrDispOverflow},
      {Variant("256"), VT_UI1, kErrDispOverflow},
      {Variant("255.5"), VT_UI1, kErrDispOverflow},
      {Variant("-1"), VT_UI1, kErrDispOverflow},
      {Variant("9223372036854775808"), VT_I8, kErrDispOverflow},
      {Variant("1E400"), VT_R8, kErrDispOverflow},
      {Variant("1E39"), VT_R4, kErrDispOverflow},
      {Variant("1E400"), VT_BOOL, kErrDispOverflow},
      {Variant("922337203685477.5808"), VT_CY, kErrDispOverflow},
      {Variant(300), VT_UI1, kErrDispOverflow},
      {Variant(-1), VT_UI1, kErrDispOverflow},
      {Variant(40000), VT_I2, kErrDispOverflow},
      {Variant(std::int64_t{1} << 40), VT_I4, kErrDispOverflow},
      {Variant(2147483647.5), VT_I4, kErrDispOverflow},
      {Variant(std::nan("")), VT_I4, kErrDispOverflow},
      {Variant(std::numeric_limits<double>::infinity()), VT_I8, kErrDispOverflow},
      {Variant(1e300), VT_CY, kErrDispOverflow},
      {Variant(1e39), VT_R4, kErrDispOverflow},
      {Variant(std::numeric_limits<std::int64_t>::max()), VT_CY, kErrDispOverflow},
      {Variant(Currency{std::numeric_limits<std::int64_t>::max()}), VT_I4, kErrDispOverflow},
      {Variant(Date{40000}), VT_I2, kErrDispOverflow},
  });
}

// A text that names no day or time is a mismatch, even when its shape is right, as with
// 2023-02-29. Digits alone are not a date as text, although the number 45000 converts. The US
// order is never swapped to rescue a month 13, and a year needs its full digits. Numbers past
// either end of the calendar overflow instead; a Date can hold such a value, and writing it as
// text is what fails.
TEST(Variant, RefusesDatesOutsideTheCalendarOrItsText) {
  ExpectFailures({
      {Variant("abc"), VT_DATE, kErrDispTypeMismatch},
      {Variant(""), VT_DATE, kErrDispTypeMismatch},
      {Variant("45000"), VT_DATE, kErrDispTypeMismatch},
      {Variant("2023-02-29"), VT_DATE, kErrDispTypeMismatch},
      {Variant("13/1/2023"), VT_DATE, kErrDispTypeMismatch},
      {Variant("3/15/23"), VT_DATE, kErrDispTypeMismatch},
      {Variant("2023-03-15 25:00"), VT_DATE, kErrDispTypeMismatch},
      {Variant("3/15/2023 13:00 PM"), VT_DATE, kErrDispTypeMismatch},
      {Variant("2023-03-15 10:60"), VT_DATE, kErrDispTypeMismatch},
      {Variant("2023-03-15x"), VT_DATE, kErrDispTypeMismatch},
      {Variant(2958466), VT_DATE, kErrDispOverflow},
      {Variant(-657435.0), VT_DATE, kErrDispOverflow},
      {Variant(1e10), VT_DATE, kErrDispOverflow},
      {Variant(Date{3e6}), VT_BSTR, kErrDispOverflow},
  });
}

// Text and byte arrays exchange their bytes unchanged, with no change of encoding: "é" stays the
// two bytes C3 A9. Bytes convert neither to numbers nor to null, and a number does not become
// bytes.
TEST(Variant, ConvertsTextAndBytesByTheirBytes) {
  const ByteArray bytes = {'h', 0xC3, 0xA9, '!'};  // "hé!" in UTF-8
  ExpectConversions({
      {Variant("h\xC3\xA9!"), kByteArrayType, Variant(bytes)},
      {Variant(bytes), VT_BSTR, Variant("h\xC3\xA9!")},
      {Variant(""), kByteArrayType, Variant(ByteArray{})},
  });
  ExpectFailures({
      {Variant(bytes), VT_I4, kErrDispTypeMismatch},
      {Variant(bytes), VT_NULL, kErrDispTypeMismatch},
      {Variant(5), kByteArrayType, kErrDispTypeMismatch},
  });
}

// An object or a value array converts to its own type or to empty, and to nothing else, null
// included. The reverse is refused as well: a number is not wrapped into an array of one.
TEST(Variant, LeavesObjectsAndArraysUnconverted) {
  const auto thing = std::make_shared<Thing>();
  const Variant object(thing);
  const Variant array(VariantArray{Variant(1), Variant("two")});
  ExpectFailures({
      {object, VT_I4, kErrDispTypeMismatch},
      {object, VT_BSTR, kErrDispTypeMismatch},
      {object, VT_BOOL, kErrDispTypeMismatch},
      {object, VT_NULL, kErrDispTypeMismatch},
      {object, kValueArrayType, kErrDispTypeMismatch},
      {array, VT_BSTR, kErrDispTypeMismatch},
      {array, VT_I4, kErrDispTypeMismatch},
      {array, VT_DISPATCH, kErrDispTypeMismatch},
      {Variant(5), VT_DISPATCH, kErrDispTypeMismatch},
      {Variant(5), kValueArrayType, kErrDispTypeMismatch},
  });

  Variant copy;
  ASSERT_EQ(ChangeType(copy, object, VT_DISPATCH), kOk);
  // The copy refers to the same object; the object itself is not duplicated.
  EXPECT_EQ(copy.ObjectRef(), thing);
  ASSERT_EQ(ChangeType(copy, array, kValueArrayType), kOk);
  EXPECT_TRUE(copy == array);
}

// The target is judged before the value: null to VT_VARIANT reports a bad type, not the mismatch
// that null gives for supported targets. VT_ARRAY needs an element type beside it, and an array of
// VT_I4 is not among the supported ones.
TEST(Variant, RefusesTargetsItDoesNotSupport) {
  ExpectFailures({
      {Variant(5), VT_VARIANT, kErrDispBadVarType},
      {Variant(5), VT_ARRAY, kErrDispBadVarType},
      {Variant(5), static_cast<VarType>(10), kErrDispBadVarType},  // VT_ERROR
      {Variant(5), static_cast<VarType>(VT_ARRAY | VT_I4), kErrDispBadVarType},
      {Variant(5), static_cast<VarType>(999), kErrDispBadVarType},
      {Variant::MakeNull(), VT_VARIANT, kErrDispBadVarType},
  });
}

// Input and output are one variable here, so ChangeType must finish reading before it writes, and
// must not clear the output before it knows that the conversion succeeds.
TEST(Variant, ConvertsInPlaceAndKeepsTheValueOnFailure) {
  Variant value("42");
  ASSERT_EQ(ChangeType(value, value, VT_I4), kOk);
  EXPECT_EQ(Show(value), Show(Variant(42)));

  Variant text("abc");
  EXPECT_EQ(ChangeType(text, text, VT_I4), kErrDispTypeMismatch);
  EXPECT_EQ(Show(text), Show(Variant("abc")));
}

TEST(Variant, RaisesComErrorsFromConvertToAndTheHelpers) {
  const Variant converted = ConvertTo(Variant("2.5"), VT_I2);
  EXPECT_EQ(Show(converted), Show(Variant(std::int16_t{2})));
  EXPECT_EQ(Variant("1,234").ToInt32(), 1234);
  EXPECT_EQ(Variant(2.5).ToInt64(), 2);
  EXPECT_EQ(Variant(Currency{15000}).ToDouble(), 1.5);
  EXPECT_TRUE(Variant("TRUE").ToBool());
  EXPECT_EQ(Variant(0.1).ToText(), "0.1");

  // Takes the conversion as a callable so that it runs inside the try block. ADD_FAILURE records a
  // missing error and carries on, so the remaining cases are still checked.
  const auto expect_raise = [](const auto& convert, std::int32_t number) {
    try {
      convert();
      ADD_FAILURE() << "no error raised, expected " << std::hex << number;
    } catch (const ComError& error) {
      EXPECT_EQ(error.Number(), number);
      EXPECT_EQ(error.Source(), "Variant");
      EXPECT_FALSE(error.Description().empty());
    }
  };
  expect_raise([] { return Variant("abc").ToInt32(); }, kErrDispTypeMismatch);
  expect_raise([] { return Variant("99999999999").ToInt32(); }, kErrDispOverflow);
  expect_raise([] { return Variant::MakeNull().ToText(); }, kErrDispTypeMismatch);
  expect_raise([] { return Variant("x").ToBool(); }, kErrDispTypeMismatch);
  expect_raise([] { return ConvertTo(Variant(1), VT_VARIANT); }, kErrDispBadVarType);
}

// No conversion takes place in a comparison: 5 as VT_I4 differs from 5 as VT_I2 or VT_R8, and a
// date differs from the number it holds. Objects are equal by identity, while arrays are equal by
// length and elements even when each side was built separately.
TEST(Variant, ComparesByTypeAndValue) {
  const auto thing = std::make_shared<Thing>();
  EXPECT_TRUE(Variant(5) == Variant(5));
  EXPECT_FALSE(Variant(5) == Variant(6));
  EXPECT_FALSE(Variant(5) == Variant(std::int16_t{5}));
  EXPECT_FALSE(Variant(5) == Variant(5.0));
  EXPECT_FALSE(Variant() == Variant::MakeNull());
  EXPECT_TRUE(Variant() == Variant());
  EXPECT_TRUE(Variant("a") == Variant("a"));
  EXPECT_FALSE(Variant("a") == Variant("A"));
  EXPECT_TRUE(Variant(Date{1.5}) == Variant(Date{1.5}));
  EXPECT_FALSE(Variant(Date{1.5}) == Variant(1.5));
  EXPECT_TRUE(Variant(ByteArray{1, 2}) == Variant(ByteArray{1, 2}));
  EXPECT_TRUE(Variant(thing) == Variant(thing));
  EXPECT_FALSE(Variant(thing) == Variant(std::make_shared<Thing>()));
  EXPECT_TRUE(Variant(VariantArray{Variant(1), Variant("a")}) ==
              Variant(VariantArray{Variant(1), Variant("a")}));
  EXPECT_FALSE(Variant(VariantArray{Variant(1), Variant("a")}) ==
               Variant(VariantArray{Variant(1), Variant("b")}));
  EXPECT_FALSE(Variant(VariantArray{Variant(1)}) == Variant(VariantArray{Variant(1), Variant(1)}));
}

}  // namespace
}  // namespace fa
