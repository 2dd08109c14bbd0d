#include "platform/providers/PostgresParameters.h"

#include <libpq-fe.h>

#include <charconv>
#include <type_traits>
#include <variant>

#include "platform/providers/ValueText.h"

namespace fa {

static_assert(std::is_same_v<Oid, std::uint32_t>, "type OIDs are passed as std::uint32_t");

namespace {

constexpr const char* kSource = "PostgreSQL provider";

// Type OIDs fixed in the server's catalogue (pg_type.dat).
enum TypeOid : std::uint32_t {
  kUnknownOid = 0,
  kBoolOid = 16,
  kByteaOid = 17,
  kInt8Oid = 20,
  kInt2Oid = 21,
  kInt4Oid = 23,
  kTextOid = 25,
  kFloat4Oid = 700,
  kFloat8Oid = 701,
  kDateOid = 1082,
  kTimeOid = 1083,
  kTimestampOid = 1114,
  kNumericOid = 1700,
  kUuidOid = 2950,
};

constexpr int kTextFormat = 0;
constexpr int kBinaryFormat = 1;

// The server type for a NULL declared with an ADO DataTypeEnum value.
std::uint32_t TypeForAdoType(std::int32_t ado_type) {
  switch (ado_type) {
    case 2:   // adSmallInt
    case 16:  // adTinyInt
    case 17:  // adUnsignedTinyInt
      return kInt2Oid;
    case 3:  // adInteger
      return kInt4Oid;
    case 20:  // adBigInt
      return kInt8Oid;
    case 4:  // adSingle
      return kFloat4Oid;
    case 5:  // adDouble
      return kFloat8Oid;
    case 6:    // adCurrency
    case 14:   // adDecimal
    case 131:  // adNumeric
      return kNumericOid;
    case 11:  // adBoolean
      return kBoolOid;
    case 7:    // adDate
    case 135:  // adDBTimeStamp
      return kTimestampOid;
    case 133:  // adDBDate
      return kDateOid;
    case 134:  // adDBTime
      return kTimeOid;
    case 72:  // adGUID
      return kUuidOid;
    case 128:  // adBinary
    case 204:  // adVarBinary
    case 205:  // adLongVarBinary
      return kByteaOid;
    case 129:  // adChar
    case 130:  // adWChar
    case 200:  // adVarChar
    case 201:  // adLongVarChar
    case 202:  // adVarWChar
    case 203:  // adLongVarWChar
      return kTextOid;
    default:
      return kUnknownOid;
  }
}

// The shortest text that reads back as the same number.
template <typename T>
std::string NumberText(T value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// "-922337203685477.5808": the scaled integer with its decimal point put back.
std::string CurrencyText(Currency value) {
  const bool negative = value.scaled < 0;
  // Through unsigned, so that the most negative value has a magnitude too.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value.scaled)
                                           : static_cast<std::uint64_t>(value.scaled);
  std::string fraction = NumberText(magnitude % 10'000);
  fraction.insert(0, 4 - fraction.size(), '0');
  return (negative ? "-" : "") + NumberText(magnitude / 10'000) + "." + fraction;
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

[[noreturn]] void RaiseUnbindable(VarType type) {
  DiagnosticRecord record;
  record.sql_state = "07006";  // restricted data type attribute violation
  record.number = AdoNumberForSqlState(record.sql_state);
  record.source = kSource;
  record.description =
      "A value of variant type " + std::to_string(type) + " cannot be a statement parameter";
  throw DatabaseError({record});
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
          RaiseUnbindable(value.Type());
        }
      },
      value.Raw());
}

void PostgresParameters::AddText(std::uint32_t type, std::string text) {
  owned_.push_back(std::move(text));
  types_.push_back(type);
  values_.push_back(owned_.back().c_str());
  lengths_.push_back(0);
  formats_.push_back(kTextFormat);
}

// Text is read in place: libpq takes a text parameter up to its terminator.
void PostgresParameters::AddInPlace(std::uint32_t type, const std::string& text) {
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
