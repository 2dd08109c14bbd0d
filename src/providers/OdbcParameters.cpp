/*
 * Turns parameter values into buffers that ODBC can read while a statement executes. The
 * constructor makes one slot per parameter, in order: SlotFor picks the C and SQL types from the
 * value held, while NullSlot takes the SQL type from the declared ADO type, since a null has none
 * of its own. BindTo then hands the driver the addresses of each slot's bytes and indicator, not
 * copies, so the slots have to stay in place and unchanged until execution is over.
 */
#include "providers/OdbcParameters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <variant>

#include "ado/AdoConstants.h"
#include "providers/OdbcDates.h"
#include "providers/ProviderErrors.h"
#include "providers/ValueText.h"
#include "providers/WideText.h"

namespace fa {

namespace {

constexpr const char* kSource = "ODBC provider";

// Currency goes as exact decimal text: DECIMAL(19,4) holds every value.
constexpr SQLULEN kCurrencyPrecision = 19;
constexpr SQLSMALLINT kCurrencyDecimalDigits = kCurrencyDecimals;
// Timestamps go with milliseconds: "yyyy-mm-dd hh:mm:ss.fff".
constexpr SQLULEN kTimestampPrecision = 23;
constexpr SQLSMALLINT kTimestampScale = 3;

// Consulted for nulls only; a value that is present gets its SQL type in SlotFor. Several ADO
// types share a result, such as adCurrency and adDecimal, and an unlisted type falls back to
// SQL_VARCHAR instead of raising.
SQLSMALLINT SqlTypeForAdoType(std::int32_t ado_type) {
  switch (ado_type) {
    case ado::adSmallInt:
      return SQL_SMALLINT;
    case ado::adInteger:
      return SQL_INTEGER;
    case ado::adSingle:
      return SQL_REAL;
    case ado::adDouble:
      return SQL_DOUBLE;
    case ado::adCurrency:
    case ado::adDecimal:
      return SQL_DECIMAL;
    case ado::adNumeric:
      return SQL_NUMERIC;
    case ado::adDate:
    case ado::adDBTimeStamp:
      return SQL_TYPE_TIMESTAMP;
    case ado::adDBDate:
      return SQL_TYPE_DATE;
    case ado::adDBTime:
      return SQL_TYPE_TIME;
    case ado::adBoolean:
      return SQL_BIT;
    case ado::adTinyInt:
    case ado::adUnsignedTinyInt:
      return SQL_TINYINT;
    case ado::adBigInt:
      return SQL_BIGINT;
    case ado::adChar:
      return SQL_CHAR;
    case ado::adLongVarChar:
      return SQL_LONGVARCHAR;
    case ado::adWChar:
      return SQL_WCHAR;
    case ado::adVarWChar:
      return SQL_WVARCHAR;
    case ado::adLongVarWChar:
      return SQL_WLONGVARCHAR;
    case ado::adBinary:
      return SQL_BINARY;
    case ado::adVarBinary:
      return SQL_VARBINARY;
    case ado::adLongVarBinary:
      return SQL_LONGVARBINARY;
    default:  // adVarChar, or no declared type
      return SQL_VARCHAR;
  }
}

template <typename T>
std::vector<unsigned char> BytesOf(const T& value) {
  // Copying an object byte by byte with memcpy is defined only for trivially copyable types, so
  // any other type is refused at compile time.
  static_assert(std::is_trivially_copyable_v<T>);
  std::vector<unsigned char> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

}  // namespace

OdbcParameters::OdbcParameters(const std::vector<BoundParameter>& parameters) {
  // Slot order is marker order. Moving slots around is harmless at this stage, because no address
  // is given out before BindTo.
  slots_.reserve(parameters.size());
  for (const BoundParameter& parameter : parameters) slots_.push_back(SlotFor(parameter));
}

void OdbcParameters::BindTo(const StatementHandle& statement) {
  // Left alone, a driver may run the statement with a marker unbound and
  // call that a general error; every provider reports it as 07002.
  SQLSMALLINT markers = 0;
  // If the driver cannot count its markers, this check is skipped and binding goes ahead. Three
  // markers with two slots raise here; two markers with three slots pass.
  if (SQL_SUCCEEDED(SQLNumParams(statement.Get(), &markers)) &&
      static_cast<std::size_t>(markers) > slots_.size()) {
    RaiseTooFewParameters(kSource);
  }
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = slots_[i];
    // ODBC numbers parameters from 1, so slot 0 goes to marker 1. The indicator is passed by
    // address too, and is read together with the bytes at execution.
    statement.Check(SQLBindParameter(statement.Get(), static_cast<SQLUSMALLINT>(i + 1),
                                     SQL_PARAM_INPUT, slot.c_type, slot.sql_type, slot.column_size,
                                     slot.decimal_digits, slot.bytes.data(),
                                     static_cast<SQLLEN>(slot.bytes.size()), &slot.indicator));
  }
}

OdbcParameters::Slot OdbcParameters::SlotFor(const BoundParameter& parameter) {
  // Must come first: the visit below has no branch for empty or null and would raise them as
  // unbindable.
  if (parameter.value.IsEmptyOrNull()) return NullSlot(parameter);
  Slot slot;
  // Leaves column_size and decimal_digits at their defaults, which ODBC ignores for integer,
  // floating-point and bit types; the Date branch sets its own afterwards.
  auto fixed = [&slot](SQLSMALLINT c_type, SQLSMALLINT sql_type, const auto& value) {
    slot.c_type = c_type;
    slot.sql_type = sql_type;
    slot.bytes = BytesOf(value);
    slot.indicator = static_cast<SQLLEN>(slot.bytes.size());
  };
  // The type held decides here, not the declared ado_type: an int32 goes as SQL_INTEGER even if
  // the parameter was declared adVarChar.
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
          slot.decimal_digits = kTimestampScale;
        } else if constexpr (std::is_same_v<T, Currency>) {
          // The terminator is stored but not counted: a text of 7 characters takes 8 bytes and has
          // an indicator of 7.
          const std::string text = CurrencyText(value);
          slot.c_type = SQL_C_CHAR;
          slot.sql_type = SQL_DECIMAL;
          slot.column_size = kCurrencyPrecision;
          slot.decimal_digits = kCurrencyDecimalDigits;
          slot.bytes.assign(text.begin(), text.end());
          slot.bytes.push_back(0);
          slot.indicator = static_cast<SQLLEN>(text.size());
        } else if constexpr (std::is_same_v<T, std::string>) {
          // Drivers read a text up to its first NUL, whatever length it is
          // bound with (the SQLite and PostgreSQL ones both do).
          if (value.find('\0') != std::string::npos) RaiseNulInText(kSource);
          WideText text(value);
          // Column size counts SQLWCHAR units, while the indicator counts bytes. With two-byte
          // units, "abc" gives column size 3, indicator 6 and a buffer of 8 bytes. An empty text
          // has indicator 0, which keeps it distinct from NULL.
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
          // Drivers may reject a column size of 0, so an empty array is declared as 1 while its
          // indicator still says 0 bytes.
          slot.column_size = std::max<SQLULEN>(value.size(), 1);
          slot.bytes.assign(value.begin(), value.end());
          if (slot.bytes.empty()) slot.bytes.push_back(0);  // a buffer to point at
          slot.indicator = static_cast<SQLLEN>(value.size());
        } else {  // objects and arrays of values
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
  // The inner max runs before the cast, because a negative size made unsigned would become huge:
  // -1 gives 0, then 1; 50 stays 50.
  slot.column_size = std::max<SQLULEN>(static_cast<SQLULEN>(std::max(parameter.size, 0)), 1);
  // The declared size is replaced here, as for a decimal it would be taken as the precision.
  if (slot.sql_type == SQL_DECIMAL || slot.sql_type == SQL_NUMERIC) {
    slot.column_size = kCurrencyPrecision;
    slot.decimal_digits = kCurrencyDecimalDigits;
  } else if (slot.sql_type == SQL_TYPE_TIMESTAMP) {
    slot.column_size = kTimestampPrecision;
    slot.decimal_digits = kTimestampScale;
  }
  // The single byte gives the binding a real address; its content does not matter, because
  // SQL_NULL_DATA tells the driver there is no value.
  slot.bytes.assign(1, 0);
  slot.indicator = SQL_NULL_DATA;
  return slot;
}

}  // namespace fa
