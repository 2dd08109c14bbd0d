/*
 * Turns the text form of PostgreSQL column values into variants in two steps. ColumnKindForType
 * maps a column's type OID to a kind; that kind then picks both the variant type in VarTypeOf and
 * the reader in ValueFromText, so those two switches must be kept in step. Numbers, dates and
 * times that do not parse fall back to their text, so a single value can differ in type from its
 * column. No state is kept between calls.
 */
#include "providers/PostgresValues.h"

#include <optional>
#include <string>

#include "providers/PostgresTypeOids.h"
#include "providers/ValueText.h"

namespace fa {

namespace {

template <typename T>
Variant NumberOrText(std::string_view text) {
  if (const std::optional<T> value = ParseNumber<T>(text)) return Variant(*value);
  return Variant(text);
}

// An oid is unsigned: the ones past the int32 range come as int64.
Variant Unsigned32(std::string_view text) {
  const std::optional<std::uint32_t> value = ParseNumber<std::uint32_t>(text);
  if (!value) return Variant(text);
  // 0x7FFFFFFF is the largest int32: 2147483647 stays an int32, while 2147483648 goes on to int64
  // instead of turning negative in the cast.
  if (*value <= 0x7FFFFFFFu) return Variant(static_cast<std::int32_t>(*value));
  return Variant(static_cast<std::int64_t>(*value));
}

Variant DateOrText(std::optional<Date> date, std::string_view text) {
  return date ? Variant(*date) : Variant(text);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes the digits without their "\x". The first digit of a pair gives the high four bits, so
// "0aff" becomes the bytes 10 and 255.
ByteArray BytesFromHex(std::string_view hex) {
  ByteArray bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(HexDigit(hex[i]) << 4 | HexDigit(hex[i + 1])));
  }
  return bytes;
}

// The escape form: printable bytes as themselves, "\\" for a backslash,
// "\ooo" (octal) for the others.
ByteArray BytesFromEscapes(std::string_view text) {
  ByteArray bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      bytes.push_back(static_cast<std::uint8_t>(text[i++]));
    } else if (i + 1 < text.size() && text[i + 1] == '\\') {
      // Tested before the octal form, which would otherwise take the second backslash for a digit.
      bytes.push_back('\\');
      i += 2;
    } else if (i + 3 < text.size()) {
      // The digits weigh 64, 8 and 1: "\101" gives 64 + 0 + 1 = 65, the byte for "A".
      bytes.push_back(static_cast<std::uint8_t>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                                (text[i + 3] - '0')));
      i += 4;
    } else {
      // Too little text is left for an octal form: the backslash is kept as a byte, and the loop
      // still advances.
      bytes.push_back(static_cast<std::uint8_t>(text[i++]));
    }
  }
  return bytes;
}

}  // namespace

PgColumnKind ColumnKindForType(std::uint32_t type_oid) {
  switch (type_oid) {
    case kInt2Oid:
      return PgColumnKind::kInt16;
    case kInt4Oid:
      return PgColumnKind::kInt32;
    case kOidOid:
      return PgColumnKind::kUnsigned32;
    case kInt8Oid:
      return PgColumnKind::kInt64;
    case kFloat4Oid:
      return PgColumnKind::kFloat32;
    case kFloat8Oid:
    // A numeric is read as a double, so digits beyond a double's precision are rounded away.
    case kNumericOid:
      return PgColumnKind::kFloat64;
    case kBoolOid:
      return PgColumnKind::kBoolean;
    case kDateOid:
    case kTimestampOid:
    case kTimestampTzOid:
      return PgColumnKind::kTimestamp;
    case kTimeOid:
    case kTimeTzOid:
      return PgColumnKind::kTimeOfDay;
    case kByteaOid:
      return PgColumnKind::kBytes;
    default:
      return PgColumnKind::kText;
  }
}

VarType VarTypeOf(PgColumnKind kind) {
  switch (kind) {
    case PgColumnKind::kInt16:
      return VT_I2;
    case PgColumnKind::kInt32:
    case PgColumnKind::kUnsigned32:
      return VT_I4;
    case PgColumnKind::kInt64:
      return VT_I8;
    case PgColumnKind::kFloat32:
      return VT_R4;
    case PgColumnKind::kFloat64:
      return VT_R8;
    case PgColumnKind::kBoolean:
      return VT_BOOL;
    case PgColumnKind::kTimestamp:
    case PgColumnKind::kTimeOfDay:
      return VT_DATE;
    case PgColumnKind::kBytes:
      return static_cast<VarType>(VT_ARRAY | VT_UI1);
    case PgColumnKind::kText:
      break;
  }
  return VT_BSTR;
}

Variant ValueFromText(PgColumnKind kind, std::string_view text) {
  switch (kind) {
    case PgColumnKind::kInt16:
      return NumberOrText<std::int16_t>(text);
    case PgColumnKind::kInt32:
      return NumberOrText<std::int32_t>(text);
    case PgColumnKind::kUnsigned32:
      return Unsigned32(text);
    case PgColumnKind::kInt64:
      return NumberOrText<std::int64_t>(text);
    case PgColumnKind::kFloat32:
      return NumberOrText<float>(text);
    case PgColumnKind::kFloat64:
      return NumberOrText<double>(text);
    case PgColumnKind::kBoolean:
      // The server writes booleans as "t" and "f"; there is no fallback to text here.
      return Variant(text == "t");
    case PgColumnKind::kTimestamp:
      return DateOrText(ParseTimestamp(text), text);
    case PgColumnKind::kTimeOfDay:
      return DateOrText(ParseTimeOfDay(text), text);
    case PgColumnKind::kBytes:
      return Variant(BytesFromText(text));
    case PgColumnKind::kText:
      break;
  }
  return Variant(text);
}

ByteArray BytesFromText(std::string_view text) {
  // The prefix settles the form: escape output doubles a real backslash, so it cannot begin with
  // "\x".
  if (text.starts_with("\\x")) return BytesFromHex(text.substr(2));
  return BytesFromEscapes(text);
}

}  // namespace fa
