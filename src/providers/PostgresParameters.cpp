#include "providers/PostgresParameters.h"

#include <libpq-fe.h>

#include <type_traits>
#include <variant>

#include "ado/AdoConstants.h"
#include "providers/PostgresTypeOids.h"
#include "providers/ProviderErrors.h"
#include "providers/ValueText.h"

namespace fa {

static_assert(std::is_same_v<Oid, std::uint32_t>, "type OIDs are passed as std::uint32_t");

namespace {

constexpr const char* kSource = "PostgreSQL provider";

constexpr int kTextFormat = 0;
constexpr int kBinaryFormat = 1;

// The server type for a NULL declared with an ADO DataTypeEnum value.
std::uint32_t TypeForAdoType(std::int32_t ado_type) {
  switch (ado_type) {
    case ado::adSmallInt:
    case ado::adTinyInt:
    case ado::adUnsignedTinyInt:
      return kInt2Oid;
    case ado::adInteger:
      return kInt4Oid;
    case ado::adBigInt:
      return kInt8Oid;
    case ado::adSingle:
      return kFloat4Oid;
    case ado::adDouble:
      return kFloat8Oid;
    case ado::adCurrency:
    case ado::adDecimal:
    case ado::adNumeric:
      return kNumericOid;
    case ado::adBoolean:
      return kBoolOid;
    case ado::adDate:
    case ado::adDBTimeStamp:
      return kTimestampOid;
    case ado::adDBDate:
      return kDateOid;
    case ado::adDBTime:
      return kTimeOid;
    case ado::adGUID:
      return kUuidOid;
    case ado::adBinary:
    case ado::adVarBinary:
    case ado::adLongVarBinary:
      return kByteaOid;
    case ado::adChar:
    case ado::adWChar:
    case ado::adVarChar:
    case ado::adLongVarChar:
    case ado::adVarWChar:
    case ado::adLongVarWChar:
      return kTextOid;
    default:
      return kUnknownOid;
  }
}

bool IsScalar(const Variant& value) {
  switch (value.Type()) {
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BOOL:
      return true;
    default:
      return false;
  }
}

}  // namespace

PostgresParameters::PostgresParameters(std::span<const BoundParameter> parameters) {
  types_.reserve(parameters.size());
  values_.reserve(parameters.size());
  lengths_.reserve(parameters.size());
  formats_.reserve(parameters.size());
  owned_.reserve(parameters.size());
  for (const BoundParameter& parameter : parameters) Add(parameter);
}

// ADO converts a value to the type its parameter declares. Here the server
// does: text declared as a number, date, uuid, ... goes as that type for
// the server to read ('42' then compares with an integer column), and a
// number declared as text goes as its text.
void PostgresParameters::Add(const BoundParameter& parameter) {
  const Variant& value = parameter.value;
  const std::uint32_t declared = TypeForAdoType(parameter.ado_type);
  if (value.IsEmptyOrNull()) {
    AddNull(declared);
  } else if (value.IsText()) {
    const bool as_text = declared == kUnknownOid || declared == kTextOid || declared == kByteaOid;
    AddInPlace(as_text ? kTextOid : declared, value.Text());
  } else if (declared == kTextOid && IsScalar(value)) {
    AddText(kTextOid, ConvertTo(value, VT_BSTR).Text());
  } else {
    AddByValueType(value);
  }
}

void PostgresParameters::AddByValueType(const Variant& value) {
  std::visit(
      [&](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::uint8_t>) {
          AddText(kInt2Oid, NumberText(held));
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
          AddText(kInt4Oid, NumberText(held));
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          AddText(kInt8Oid, NumberText(held));
        } else if constexpr (std::is_same_v<T, float>) {
          AddText(kFloat4Oid, NumberText(held));
        } else if constexpr (std::is_same_v<T, double>) {
          AddText(kFloat8Oid, NumberText(held));
        } else if constexpr (std::is_same_v<T, bool>) {
          AddText(kBoolOid, held ? "t" : "f");
        } else if constexpr (std::is_same_v<T, Currency>) {
          AddText(kNumericOid, CurrencyText(held));
        } else if constexpr (std::is_same_v<T, Date>) {
          AddText(kTimestampOid, TimestampText(held, kSource));
        } else if constexpr (std::is_same_v<T, ByteArray>) {
          AddBytes(held);
        } else {  // objects and arrays of values
          RaiseUnbindable(value.Type(), kSource);
        }
      },
      value.Raw());
}

void PostgresParameters::AddText(std::uint32_t type, std::string text) {
  if (text.find('\0') != std::string::npos) RaiseNulInText(kSource);
  owned_.push_back(std::move(text));
  types_.push_back(type);
  values_.push_back(owned_.back().c_str());
  lengths_.push_back(0);
  formats_.push_back(kTextFormat);
}

// Text is read in place: libpq takes a text parameter up to its terminator,
// so a NUL would cut it short (the server stores none in text anyway).
void PostgresParameters::AddInPlace(std::uint32_t type, const std::string& text) {
  if (text.find('\0') != std::string::npos) RaiseNulInText(kSource);
  types_.push_back(type);
  values_.push_back(text.c_str());
  lengths_.push_back(0);
  formats_.push_back(kTextFormat);
}

// Binary: the server takes the bytes as they are, with no escaping.
void PostgresParameters::AddBytes(const ByteArray& bytes) {
  static const char kNoBytes = 0;  // an empty value, which a null pointer is not
  types_.push_back(kByteaOid);
  values_.push_back(bytes.empty() ? &kNoBytes : reinterpret_cast<const char*>(bytes.data()));
  lengths_.push_back(static_cast<int>(bytes.size()));
  formats_.push_back(kBinaryFormat);
}

void PostgresParameters::AddNull(std::uint32_t type) {
  types_.push_back(type);
  values_.push_back(nullptr);
  lengths_.push_back(0);
  formats_.push_back(kTextFormat);
}

}  // namespace fa
