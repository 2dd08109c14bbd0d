/*
 * Turns each statement parameter into a slot holding its C type, SQL type, size, bytes and length
 * indicator, then binds the slots to the statement's markers by position. A value that is present
 * is bound by the type it holds; the declared ADO type decides only for a null, which has no type
 * of its own. The driver gets pointers into the slots, not copies, so this object must outlive the
 * execution of the statement it was bound to.
 */
#include "platform/providers/OdbcParameters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/providers/OdbcDates.h"
#include "platform/providers/ProviderErrors.h"
#include "platform/providers/ValueText.h"
#include "platform/providers/WideText.h"

namespace fa {

namespace {

constexpr const char* kSource = "ODBC provider";

// Currency goes as exact decimal text: DECIMAL(19,4) holds every value.
constexpr SQLULEN kCurrencyPrecision = 19;
constexpr SQLSMALLINT kCurrencyDecimalDigits = kCurrencyDecimals;
// Timestamps go with milliseconds: "yyyy-mm-dd hh:mm:ss.fff".
constexpr SQLULEN kTimestampPrecision = 23;
constexpr SQLSMALLINT kTimestampScale = 3;

// ADO DataTypeEnum values that declare a parameter's type.
enum AdoType : std::int32_t {
  kAdSmallInt = 2,
  kAdInteger = 3,
  kAdSingle = 4,
  kAdDouble = 5,
  kAdCurrency = 6,
  kAdDate = 7,
  kAdBoolean = 11,
  kAdDecimal = 14,
  kAdTinyInt = 16,
  kAdUnsignedTinyInt = 17,
  kAdBigInt = 20,
  kAdBinary = 128,
  kAdChar = 129,
  kAdWChar = 130,
  kAdNumeric = 131,
  kAdDBDate = 133,
  kAdDBTime = 134,
  kAdDBTimeStamp = 135,
  kAdVarChar = 200,
  kAdLongVarChar = 201,
  kAdVarWChar = 202,
  kAdLongVarWChar = 203,
  kAdVarBinary = 204,
  kAdLongVarBinary = 205,
};

// Used for nulls only. An undeclared or unlisted type falls back to SQL_VARCHAR.
SQLSMALLINT SqlTypeForAdoType(std::int32_t ado_type) {
  switch (ado_type) {
    case kAdSmallInt:
      return SQL_SMALLINT;
    case kAdInteger:
      return SQL_INTEGER;
    case kAdSingle:
      return SQL_REAL;
    case kAdDouble:
      return SQL_DOUBLE;
    case kAdCurrency:
    case kAdDecimal:
      return SQL_DECIMAL;
    case kAdNumeric:
      return SQL_NUMERIC;
    case kAdDate:
    case kAdDBTimeStamp:
      return SQL_TYPE_TIMESTAMP;
    case kAdDBDate:
      return SQL_TYPE_DATE;
    case kAdDBTime:
      return SQL_TYPE_TIME;
    case kAdBoolean:
      return SQL_BIT;
    case kAdTinyInt:
    case kAdUnsignedTinyInt:
      return SQL_TINYINT;
    case kAdBigInt:
      return SQL_BIGINT;
    case kAdChar:
      return SQL_CHAR;
    case kAdLongVarChar:
      return SQL_LONGVARCHAR;
    case kAdWChar:
      return SQL_WCHAR;
    case kAdVarWChar:
      return SQL_WVARCHAR;
    case kAdLongVarWChar:
      return SQL_WLONGVARCHAR;
    case kAdBinary:
      return SQL_BINARY;
    case kAdVarBinary:
      return SQL_VARBINARY;
    case kAdLongVarBinary:
      return SQL_LONGVARBINARY;
    default:  // adVarChar, or no declared type
      return SQL_VARCHAR;
  }
}

template <typename T>
std::vector<unsigned char> BytesOf(const T& value) {
  // Copying an object byte by byte is defined only for trivially copyable types, so anything else
  // is stopped at compile time.
  static_assert(std::is_trivially_copyable_v<T>);
  std::vector<unsigned char> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

}  // namespace

OdbcParameters::OdbcParameters(const std::vector<BoundParameter>& parameters) {
  slots_.reserve(parameters.size());
  // Values are converted here rather than in BindTo, so one that cannot be bound raises before any
  // statement is touched.
  for (const BoundParameter& parameter : parameters) slots_.push_back(SlotFor(parameter));
}

void OdbcParameters::BindTo(const StatementHandle& statement) {
  // Left alone, a driver may run the statement with a marker unbound and
  // call that a general error; every provider reports it as 07002.
  SQLSMALLINT markers = 0;
  // Three markers with two slots raise here, while surplus slots pass. When the driver cannot
  // count the markers the test is skipped and binding goes ahead.
  if (SQL_SUCCEEDED(SQLNumParams(statement.Get(), &markers)) &&
      static_cast<std::size_t>(markers) > slots_.size()) {
    RaiseTooFewParameters(kSource);
  }
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = slots_[i];
    // ODBC numbers parameters from 1, so slot 0 goes to marker 1. The driver keeps the addresses
    // of the bytes and the indicator and reads them at execution: adding to slots_ or changing a
    // slot's bytes after this point could leave it with dangling pointers.
    statement.Check(SQLBindParameter(statement.Get(), static_cast<SQLUSMALLINT>(i + 1),
                                     SQL_PARAM_INPUT, slot.c_type, slot.sql_type, slot.column_size,
                                     slot.decimal_digits, slot.bytes.data(),
                                     static_cast<SQLLEN>(slot.bytes.size()), &slot.indicator));
  }
}

OdbcParameters::Slot OdbcParameters::SlotFor(const BoundParameter& parameter) {
  // Nulls leave first, so the visit below deals only with values that are present.
  if (parameter.value.IsEmptyOrNull()) return NullSlot(parameter);
  Slot slot;
  // For types whose size follows from the type itself. ODBC ignores the column size for the
  // numeric and bit types; the timestamp branch sets its own after the call.
  auto fixed = [&slot](SQLSMALLINT c_type, SQLSMALLINT sql_type, const auto& value) {
    slot.c_type = c_type;
    slot.sql_type = sql_type;
    slot.bytes = BytesOf(value);
    slot.indicator = static_cast<SQLLEN>(slot.bytes.size());
  };
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::int16_t>) {
          fixed(SQL_C_SSHORT, SQL_SMALLINT, static_cast<SQLSMALLINT>(value));
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
          fixed(SQL_C_SLONG, SQL_INTEGER, static_cast<SQLINTEGER>(value));
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          fixed(SQL_C_SBIGINT, SQL_BIGINT, static_cast<SQLBIGINT>(value));
        } else if constexpr (std::is_same_v<T, std::uint8_t>) {
          // The unsigned C type matters: read as signed, 200 would arrive as -56.
          fixed(SQL_C_UTINYINT, SQL_TINYINT, static_cast<SQLCHAR>(value));
        } else if constexpr (std::is_same_v<T, bool>) {
          fixed(SQL_C_BIT, SQL_BIT, static_cast<SQLCHAR>(value ? 1 : 0));
        } else if constexpr (std::is_same_v<T, float>) {
          fixed(SQL_C_FLOAT, SQL_REAL, static_cast<SQLREAL>(value));
        } else if constexpr (std::is_same_v<T, double>) {
          fixed(SQL_C_DOUBLE, SQL_DOUBLE, static_cast<SQLDOUBLE>(value));
        } else if constexpr (std::is_same_v<T, Date>) {
          fixed(SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, TimestampFromDate(value));
          slot.column_size = kTimestampPrecision;
          // Three digits lose nothing, because TimestampFromDate yields whole milliseconds.
          slot.decimal_digits = kTimestampScale;
        } else if constexpr (std::is_same_v<T, Currency>) {
          const std::string text = CurrencyText(value);
          slot.c_type = SQL_C_CHAR;
          slot.sql_type = SQL_DECIMAL;
          // The largest magnitude, 922337203685477.5808, has 15 digits before the point and 4
          // after it, 19 in all.
          slot.column_size = kCurrencyPrecision;
          slot.decimal_digits = kCurrencyDecimalDigits;
          slot.bytes.assign(text.begin(), text.end());
          slot.bytes.push_back(0);
          // Counts the text without the terminator added above.
          slot.indicator = static_cast<SQLLEN>(text.size());
        } else if constexpr (std::is_same_v<T, std::string>) {
          WideText text(value);
          // ODBC wants the column size in characters but the buffer and indicator in bytes. With a
          // two-byte SQLWCHAR, "abc" has column size 3, indicator 6 and an 8-byte buffer including
          // the terminator.
          const std::size_t byte_length = text.Length() * sizeof(SQLWCHAR);
          slot.c_type = SQL_C_WCHAR;
          slot.sql_type = SQL_WVARCHAR;
          // The text's own length: declaring less would have the driver cut it.
          slot.column_size = std::max<SQLULEN>(text.Length(), 1);
          const auto* first = reinterpret_cast<const unsigned char*>(text.Data());
          slot.bytes.assign(first, first + byte_length + sizeof(SQLWCHAR));  // with terminator
          slot.indicator = static_cast<SQLLEN>(byte_length);
        } else if constexpr (std::is_same_v<T, ByteArray>) {
          slot.c_type = SQL_C_BINARY;
          slot.sql_type = SQL_VARBINARY;
          // A driver may refuse a column size of 0, so an empty value declares 1; its indicator
          // stays 0, which keeps it empty rather than null.
          slot.column_size = std::max<SQLULEN>(value.size(), 1);
          slot.bytes.assign(value.begin(), value.end());
          if (slot.bytes.empty()) slot.bytes.push_back(0);  // a buffer to point at
          slot.indicator = static_cast<SQLLEN>(value.size());
        } else {  // objects and arrays of values
          // Also catches a variant alternative added later without a branch of its own.
          RaiseUnbindable(parameter.value.Type(), kSource);
        }
      },
      parameter.value.Raw());
  return slot;
}

OdbcParameters::Slot OdbcParameters::NullSlot(const BoundParameter& parameter) {
  Slot slot;
  slot.c_type = SQL_C_CHAR;  // converts to every SQL type, which a driver may check
  slot.sql_type = SqlTypeForAdoType(parameter.ado_type);
  // A size of 50 is declared as 50; zero or a negative size becomes 1, and the negative is removed
  // before the cast to unsigned could make it huge.
  slot.column_size = std::max<SQLULEN>(static_cast<SQLULEN>(std::max(parameter.size, 0)), 1);
  // Decimals and timestamps take the same precision and scale as values that are present, whatever
  // size the parameter declares.
  if (slot.sql_type == SQL_DECIMAL || slot.sql_type == SQL_NUMERIC) {
    slot.column_size = kCurrencyPrecision;
    slot.decimal_digits = kCurrencyDecimalDigits;
  } else if (slot.sql_type == SQL_TYPE_TIMESTAMP) {
    slot.column_size = kTimestampPrecision;
    slot.decimal_digits = kTimestampScale;
  }
  // One byte gives the driver a valid address; the indicator below is what makes the value null,
  // so the byte is not read as data.
  slot.bytes.assign(1, 0);
  slot.indicator = SQL_NULL_DATA;
  return slot;
}

}  // namespace fa
