// Fuzzes the value conversions that stand between a caller's values and
// the database: ChangeType to every type a column value can take, and the
// table writer's value check built on it.
//
// Input: byte 0 picks the source kind (its value modulo 16 indexes
// kSourceKinds, so "0" is text) and, in bit 4, whether the column requires
// a value; byte 1 is the column size as a signed byte (0 or less: no
// limit); the rest is the text, or the bytes of the number, of the source.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "FuzzCheck.h"
#include "data/FieldChecks.h"
#include "interfaces/GlobalUtility.h"
#include "values/ComError.h"
#include "values/Variant.h"

namespace {

using fa::Variant;
using fa::VarType;
using fa::fuzz::Require;

enum class SourceKind {
  kText,
  kDouble,
  kFloat,
  kInt64,
  kInt32,
  kInt16,
  kByte,
  kBool,
  kCurrency,
  kDate,
  kBytes,
  kEmpty,
  kNull,
};

constexpr std::array<SourceKind, 16> kSourceKinds = {
    SourceKind::kText,     SourceKind::kDouble, SourceKind::kFloat, SourceKind::kInt64,
    SourceKind::kInt32,    SourceKind::kInt16,  SourceKind::kByte,  SourceKind::kBool,
    SourceKind::kCurrency, SourceKind::kDate,   SourceKind::kBytes, SourceKind::kEmpty,
    SourceKind::kNull,     SourceKind::kText,   SourceKind::kText,  SourceKind::kText};

// The targets of the writer's value checks, one per column type family.
constexpr std::array<VarType, 12> kTargets = {fa::VT_I2,
                                              fa::VT_I4,
                                              fa::VT_R4,
                                              fa::VT_R8,
                                              fa::VT_CY,
                                              fa::VT_DATE,
                                              fa::VT_BSTR,
                                              fa::VT_BOOL,
                                              fa::VT_UI1,
                                              fa::VT_I8,
                                              fa::kByteArrayVarType,
                                              fa::VT_EMPTY};

// The integer targets from narrow to wide: a value that fits one fits
// every wider one with the same value.
constexpr std::array<VarType, 4> kWideningIntegers = {fa::VT_UI1, fa::VT_I2, fa::VT_I4, fa::VT_I8};

constexpr std::array<VarType, 7> kNumericTargets = {fa::VT_I2, fa::VT_I4,  fa::VT_R4, fa::VT_R8,
                                                    fa::VT_CY, fa::VT_UI1, fa::VT_I8};

// The payload's first bytes as a T, padded with zero bytes.
template <typename T>
T Decode(std::string_view payload) {
  std::array<char, sizeof(T)> bytes{};
  std::memcpy(bytes.data(), payload.data(), std::min(payload.size(), bytes.size()));
  return std::bit_cast<T>(bytes);
}

Variant MakeSource(SourceKind kind, std::string_view payload) {
  switch (kind) {
    case SourceKind::kText:
      return Variant(payload);
    case SourceKind::kDouble:
      return Variant(Decode<double>(payload));
    case SourceKind::kFloat:
      return Variant(Decode<float>(payload));
    case SourceKind::kInt64:
      return Variant(Decode<std::int64_t>(payload));
    case SourceKind::kInt32:
      return Variant(Decode<std::int32_t>(payload));
    case SourceKind::kInt16:
      return Variant(Decode<std::int16_t>(payload));
    case SourceKind::kByte:
      return Variant(Decode<std::uint8_t>(payload));
    case SourceKind::kBool:
      return Variant(Decode<std::uint8_t>(payload) % 2 != 0);
    case SourceKind::kCurrency:
      return Variant(fa::Currency{Decode<std::int64_t>(payload)});
    case SourceKind::kDate:
      return Variant(fa::Date{Decode<double>(payload)});
    case SourceKind::kBytes:
      return Variant(fa::ByteArray(payload.begin(), payload.end()));
    case SourceKind::kEmpty:
      return Variant();
    case SourceKind::kNull:
      return Variant::MakeNull();
  }
  return Variant();
}

// Equality that holds for a NaN and itself: a conversion must give the
// same bits each time.
bool Identical(const Variant& a, const Variant& b) {
  if (a.Raw().index() != b.Raw().index()) return false;
  if (const auto* value = std::get_if<double>(&a.Raw())) {
    return std::bit_cast<std::uint64_t>(*value) ==
           std::bit_cast<std::uint64_t>(std::get<double>(b.Raw()));
  }
  if (const auto* value = std::get_if<float>(&a.Raw())) {
    return std::bit_cast<std::uint32_t>(*value) ==
           std::bit_cast<std::uint32_t>(std::get<float>(b.Raw()));
  }
  if (const auto* value = std::get_if<fa::Date>(&a.Raw())) {
    return std::bit_cast<std::uint64_t>(value->days) ==
           std::bit_cast<std::uint64_t>(std::get<fa::Date>(b.Raw()).days);
  }
  return a == b;
}

struct Conversion {
  std::int32_t code = fa::kOk;
  Variant result;
};

using Conversions = std::array<Conversion, kTargets.size()>;

const Conversion& ConversionTo(const Conversions& all, VarType target) {
  const auto* found = std::find(kTargets.begin(), kTargets.end(), target);
  Require(found != kTargets.end(), "no conversion to that target was made");
  return all[static_cast<std::size_t>(found - kTargets.begin())];
}

// ChangeType of `source` to `target`, checked three ways: into a fresh
// value, in place, and through ConvertTo.
Conversion Convert(const Variant& source, VarType target) {
  const Variant untouched(std::string("untouched"));
  Variant out = untouched;
  const std::int32_t code = fa::ChangeType(out, source, target);
  Require(code == fa::kOk || code == fa::kErrDispTypeMismatch || code == fa::kErrDispOverflow,
          "ChangeType returned an undocumented code");
  if (code == fa::kOk) {
    Require(target == fa::VT_EMPTY ? out.IsEmpty() : out.Type() == target,
            "a conversion gave another type than its target");
  } else {
    Require(Identical(out, untouched), "a failed conversion changed its output");
  }

  Variant in_place = source;
  Require(fa::ChangeType(in_place, in_place, target) == code,
          "a conversion in place gave another code");
  Require(Identical(in_place, code == fa::kOk ? out : source),
          "a conversion in place gave another value");

  try {
    Require(Identical(fa::ConvertTo(source, target), out) && code == fa::kOk,
            "ConvertTo succeeded where ChangeType failed, or differs");
  } catch (const fa::ComError& error) {
    Require(error.Number() == code && code != fa::kOk,
            "ConvertTo raised other than ChangeType's code");
  }
  return {code, code == fa::kOk ? out : Variant()};
}

// Integers, currency and booleans write text that reads back exactly.
void CheckTextRoundTrip(const Variant& source, const Conversion& as_text) {
  const VarType type = source.Type();
  const bool exact = type == fa::VT_I2 || type == fa::VT_I4 || type == fa::VT_I8 ||
                     type == fa::VT_UI1 || type == fa::VT_CY || type == fa::VT_BOOL;
  if (!exact) return;
  Require(as_text.code == fa::kOk, "an exact number has no text");
  Variant back;
  Require(fa::ChangeType(back, as_text.result, type) == fa::kOk,
          "the text of a number does not read back");
  Require(Identical(back, source), "the text of a number reads back as another value");
}

// Text and numbers go through one number reader: a text is a number for
// every numeric target or for none, and integer targets agree on values.
void CheckConsistency(const Variant& source, const Conversions& all) {
  if (source.IsText()) {
    const bool mismatch = ConversionTo(all, fa::VT_R8).code == fa::kErrDispTypeMismatch;
    for (const VarType target : kNumericTargets) {
      Require((ConversionTo(all, target).code == fa::kErrDispTypeMismatch) == mismatch,
              "numeric targets disagree on whether a text is a number");
    }
  }
  if (source.Type() == fa::VT_BOOL) return;  // true is 255 as a byte, -1 otherwise
  for (std::size_t i = 0; i + 1 < kWideningIntegers.size(); ++i) {
    const Conversion& narrow = ConversionTo(all, kWideningIntegers[i]);
    const Conversion& wide = ConversionTo(all, kWideningIntegers[i + 1]);
    if (narrow.code != fa::kOk) continue;
    Require(wide.code == fa::kOk, "a value that fits a narrow integer overflows a wide one");
    Variant widened;
    Require(fa::ChangeType(widened, narrow.result, kWideningIntegers[i + 1]) == fa::kOk &&
                Identical(widened, wide.result),
            "integer targets disagree on a value");
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal in the form the C library reads too: an optional minus,
// digits with at most one point, an optional exponent, nothing else.
struct PlainDecimal {
  bool negative = false;
  std::string integer_digits;
  std::string fraction_digits;
  bool has_exponent = false;
};

std::optional<PlainDecimal> ReadPlainDecimal(std::string_view text) {
  PlainDecimal number;
  std::size_t i = 0;
  const auto take_digits = [&](std::string* into) {
    while (i < text.size() && IsDigit(text[i])) {
      if (into != nullptr) *into += text[i];
      ++i;
    }
  };
  if (i < text.size() && text[i] == '-') {
    number.negative = true;
    ++i;
  }
  take_digits(&number.integer_digits);
  if (i < text.size() && text[i] == '.') {
    ++i;
    take_digits(&number.fraction_digits);
  }
  if (number.integer_digits.empty() && number.fraction_digits.empty()) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    take_digits(nullptr);
    if (i == exponent_start) return std::nullopt;
    number.has_exponent = true;
  }
  if (i != text.size()) return std::nullopt;
  return number;
}

// The whole number that `digits` spell, with its sign; nullopt beyond 64
// bits.
std::optional<std::int64_t> WholeNumber(bool negative, std::string_view digits) {
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.size() > std::numeric_limits<std::uint64_t>::digits10) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (const char c : digits) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  if (magnitude > limit) return std::nullopt;
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// Plain decimals have answers that need no rounding rule of the
// platform's: the correctly rounded double (as strtod gives it), and the
// exact currency and 64-bit values while no digit is dropped.
void CheckPlainDecimal(const Variant& source, const Conversions& all) {
  if (!source.IsText()) return;
  const std::optional<PlainDecimal> number = ReadPlainDecimal(source.Text());
  if (!number) return;
  const double expected = std::strtod(source.Text().c_str(), nullptr);
  const Conversion& as_double = ConversionTo(all, fa::VT_R8);
  if (std::isinf(expected)) {
    Require(as_double.code == fa::kErrDispOverflow, "a decimal beyond doubles did not overflow");
  } else {
    Require(as_double.code == fa::kOk && std::get<double>(as_double.result.Raw()) == expected,
            "a plain decimal reads as another double than strtod's");
  }
  if (number->has_exponent) return;
  constexpr std::size_t kCurrencyDecimals = 4;
  if (number->fraction_digits.size() <= kCurrencyDecimals) {
    const std::string scaled = number->integer_digits + number->fraction_digits +
                               std::string(kCurrencyDecimals - number->fraction_digits.size(), '0');
    const std::optional<std::int64_t> expected_scaled = WholeNumber(number->negative, scaled);
    const Conversion& as_currency = ConversionTo(all, fa::VT_CY);
    if (expected_scaled) {
      Require(as_currency.code == fa::kOk &&
                  as_currency.result == Variant(fa::Currency{*expected_scaled}),
              "a plain decimal reads as another currency value");
    } else {
      Require(as_currency.code == fa::kErrDispOverflow,
              "a decimal beyond currency did not overflow");
    }
  }
  if (number->fraction_digits.empty()) {
    const std::optional<std::int64_t> expected_whole =
        WholeNumber(number->negative, number->integer_digits);
    const Conversion& as_int64 = ConversionTo(all, fa::VT_I8);
    if (expected_whole) {
      Require(as_int64.code == fa::kOk && as_int64.result == Variant(*expected_whole),
              "a whole number reads as another 64-bit value");
    } else {
      Require(as_int64.code == fa::kErrDispOverflow, "a number beyond 64 bits did not overflow");
    }
  }
}

bool IsAllowedCheckError(std::int32_t number) {
  return number == fa::kErrValueRequired || number == fa::kErrValueTypeMismatch ||
         number == fa::kErrValueOverflow || number == fa::kErrValueTooLong;
}

// CheckVariant either leaves the value in the column's form, or raises one
// of the writer's numbers for a reason the value gives, leaving it as it was.
void CheckColumnValue(const Variant& source, VarType target, const Conversion& conversion,
                      std::int32_t size, bool required) {
  Variant value = source;
  const bool converts = target != fa::VT_EMPTY && source.Type() != target;
  try {
    fa::CheckVariant("FValue", value, target, size, required);
  } catch (const fa::ComError& error) {
    Require(IsAllowedCheckError(error.Number()), "CheckVariant raised an undocumented number");
    Require(Identical(value, source), "CheckVariant changed a value that it refused");
    Require(error.Number() != fa::kErrValueRequired || required,
            "CheckVariant required a value of an optional column");
    Require(error.Number() != fa::kErrValueTooLong || size > 0,
            "CheckVariant found a value too long for a column without limit");
    Require(error.Number() != fa::kErrValueTypeMismatch ||
                (converts && conversion.code == fa::kErrDispTypeMismatch),
            "CheckVariant raised a type mismatch that ChangeType does not see");
    Require(error.Number() != fa::kErrValueOverflow ||
                (converts && conversion.code == fa::kErrDispOverflow),
            "CheckVariant raised an overflow that ChangeType does not see");
    return;
  }
  if (source.IsEmptyOrNull()) {
    Require(value.IsNull(), "a missing value did not become null");
    return;
  }
  Require(!converts || conversion.code == fa::kOk,
          "CheckVariant accepted a value that does not convert");
  const Variant& expected = converts ? conversion.result : source;
  if (expected.IsText() && fa::GlobalUtility::TextLength(expected.Text()) == 0) {
    Require(Identical(value, Variant(std::string())), "a text of no characters is not empty");
  } else if (expected.Type() == fa::kByteArrayVarType && expected.Bytes().empty()) {
    Require(value.IsNull(), "an empty byte array did not become null");
  } else {
    Require(Identical(value, expected), "CheckVariant gave another value than the conversion");
  }
  if (value.IsText() && size > 0) {
    Require(fa::GlobalUtility::TextLength(value.Text()) <= size, "an accepted text is too long");
  }
  if (value.Type() == fa::kByteArrayVarType && size > 0) {
    Require(value.Bytes().size() <= static_cast<std::size_t>(size),
            "an accepted byte array is too long");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const SourceKind kind = kSourceKinds[data[0] % kSourceKinds.size()];
  const bool required = (data[0] & 0x10) != 0;
  const std::int32_t column_size = static_cast<std::int8_t>(data[1]);
  const Variant source = MakeSource(kind, fa::fuzz::AsText(data + 2, size - 2));

  Conversions conversions;
  for (std::size_t i = 0; i < kTargets.size(); ++i) {
    conversions[i] = Convert(source, kTargets[i]);
    if (kTargets[i] == fa::VT_BSTR) CheckTextRoundTrip(source, conversions[i]);
    CheckColumnValue(source, kTargets[i], conversions[i], column_size, required);
  }
  CheckConsistency(source, conversions);
  CheckPlainDecimal(source, conversions);
  return 0;
}
