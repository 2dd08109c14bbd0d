#include "data/FieldChecks.h"

#include <string>

#include "ado/AdoConstants.h"
#include "interfaces/GlobalUtility.h"
#include "values/ComError.h"

namespace fa {

namespace {

constexpr const char* kSource = "OrvGL.Globals.CheckVariant";

std::string Subject(std::string_view name) { return "Variable ='" + std::string(name) + "'"; }

[[noreturn]] void Raise(std::int32_t number, std::string description) {
  throw ComError(number, kSource, std::move(description));
}

[[noreturn]] void RaiseTooLong(std::string_view name, const std::string& value_text) {
  Raise(kErrValueTooLong, Subject(name) + " Value = " + value_text);
}

std::string HexText(const ByteArray& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

// Converts `value` to `target`, raising the writer's numbers for the two
// failures that a caller's value can cause.
void Convert(std::string_view name, Variant& value, VarType target) {
  const std::int32_t code = ChangeType(value, value, target);
  if (code == kOk) return;
  if (code == kErrDispTypeMismatch) Raise(kErrValueTypeMismatch, Subject(name));
  if (code == kErrDispOverflow) Raise(kErrValueOverflow, Subject(name));
  Raise(code, Subject(name));
}

// A missing value: null, unless the column needs one.
void SetMissing(std::string_view name, Variant& value, bool required) {
  if (required) Raise(kErrValueRequired, Subject(name));
  value = Variant::MakeNull();
}

bool Exceeds(std::size_t length, std::int32_t size) {
  return size > 0 && length > static_cast<std::size_t>(size);
}

void CheckInPlace(std::string_view name, Variant& value, VarType target, std::int32_t size,
                  bool required) {
  if (value.IsEmptyOrNull()) return SetMissing(name, value, required);
  // A column type without a variant type of its own gives no form to
  // convert to; the value goes to the database as given.
  if (target != VT_EMPTY && value.Type() != target) Convert(name, value, target);

  if (value.IsText()) {
    const std::int32_t length = GlobalUtility::TextLength(value.Text());
    if (length == 0) {
      if (required) Raise(kErrValueRequired, Subject(name));
      value = Variant(std::string());
      return;
    }
    if (Exceeds(static_cast<std::size_t>(length), size)) RaiseTooLong(name, value.Text());
    return;
  }
  if (value.Type() == kByteArrayVarType) {
    const ByteArray& bytes = value.Bytes();
    if (bytes.empty()) return SetMissing(name, value, required);
    if (Exceeds(bytes.size(), size)) RaiseTooLong(name, HexText(bytes));
  }
}

}  // namespace

void CheckVariant(std::string_view name, Variant& value, VarType target, std::int32_t size,
                  bool required) {
  // Worked on aside, so that a value found too long after its conversion
  // is still left as the caller gave it.
  Variant checked = value;
  CheckInPlace(name, checked, target, size, required);
  value = std::move(checked);
}

VarType GetVariantType(std::int32_t data_type) {
  switch (data_type) {
    case ado::adSmallInt:
      return VT_I2;
    case ado::adInteger:
      return VT_I4;
    case ado::adSingle:
      return VT_R4;
    case ado::adDouble:
      return VT_R8;
    case ado::adCurrency:
      return VT_CY;
    case ado::adDate:
    case ado::adDBDate:
    case ado::adDBTime:
    case ado::adDBTimeStamp:
      return VT_DATE;
    case ado::adBoolean:
      return VT_BOOL;
    case ado::adDecimal:
    case ado::adBigInt:
    case ado::adGUID:
    case ado::adChar:
    case ado::adNumeric:
    case ado::adVarChar:
    case ado::adLongVarChar:
    case ado::adVarWChar:
      return VT_BSTR;
    case ado::adTinyInt:
      return VT_UI1;
    case ado::adBinary:
    case ado::adVarBinary:
    case ado::adLongVarBinary:
      return kByteArrayVarType;
    default:
      return VT_EMPTY;
  }
}

}  // namespace fa
