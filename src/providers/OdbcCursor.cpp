/*
 * Reads the rows of an executed ODBC statement as Variants. The constructor moves to the first
 * result that has columns and describes them, which fixes the type each one will be read as. Every
 * fetch then advances the statement and reads its columns from left to right, fixed-size values in
 * one call and text or bytes piece by piece. Driver return codes pass through the statement's
 * Check, with "no data" accepted where it is an ordinary end.
 */
#include "providers/OdbcCursor.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "providers/OdbcDates.h"
#include "providers/WideText.h"

namespace fa {

namespace {

constexpr VarType kBytesType = static_cast<VarType>(VT_ARRAY | VT_UI1);
// Long values are read in pieces of this many bytes.
constexpr std::size_t kPieceBytes = 8192;
// A first guess in UTF-16 units, terminator included; a longer name costs a second call.
constexpr SQLSMALLINT kFirstNameCapacity = 128;

// Drivers may report either code for a time, and both must lead to the time structure instead of
// the timestamp one.
bool IsTimeOfDay(SQLSMALLINT sql_type) { return sql_type == SQL_TYPE_TIME || sql_type == SQL_TIME; }

}  // namespace

// Takes over the statement and its parameters and holds both for as long as the cursor lives.
OdbcCursor::OdbcCursor(std::unique_ptr<const StatementHandle> statement,
                       std::unique_ptr<const OdbcParameters> parameters)
    : statement_(std::move(statement)), parameters_(std::move(parameters)) {
  SQLSMALLINT count = ColumnCount(*statement_);
  // Statements such as an INSERT ahead of a SELECT produce results without columns, which are
  // skipped here. If SQL_NO_DATA comes first, the count stays 0 and the cursor has no columns and
  // no rows.
  while (count == 0 &&
         statement_->Check(SQLMoreResults(statement_->Get()), NoData::kIsNormal) != SQL_NO_DATA) {
    count = ColumnCount(*statement_);
  }
  // Sized in advance because Describe fills each entry in place through a reference. ODBC numbers
  // columns from 1, hence the i + 1 below.
  columns_.resize(static_cast<std::size_t>(count));
  described_.reserve(columns_.size());
  for (SQLSMALLINT i = 0; i < count; ++i) {
    described_.push_back(Describe(static_cast<SQLUSMALLINT>(i + 1), columns_[i]));
  }
}

// Adds one row's values after those already in `values`, which are left alone; false means nothing
// was added. Once the end is seen the driver is not asked again.
bool OdbcCursor::FetchAppend(std::vector<Variant>& values) {
  if (described_.empty() || at_end_) return false;
  if (statement_->Check(SQLFetch(statement_->Get()), NoData::kIsNormal) == SQL_NO_DATA) {
    at_end_ = true;
    return false;
  }
  values.reserve(values.size() + described_.size());
  // In column order: drivers need not let SQLGetData go back.
  for (const Column& column : described_) values.push_back(Read(column));
  return true;
}

// The type chosen here also decides which C type Read requests, so a change must suit both.
// Decimals with a fraction become doubles: DECIMAL(12,2) gives VT_R8. Whole ones of up to nine
// digits fit 32 bits, since 999,999,999 is below 2,147,483,647; from ten digits on they use 64
// bits.
VarType OdbcCursor::VarTypeForSqlType(SQLSMALLINT sql_type, SQLULEN precision, SQLSMALLINT scale) {
  switch (sql_type) {
    case SQL_INTEGER:
      return VT_I4;
    case SQL_SMALLINT:
      return VT_I2;
    case SQL_TINYINT:
      return VT_UI1;
    case SQL_BIGINT:
      return VT_I8;
    case SQL_REAL:
      return VT_R4;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return VT_R8;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      if (scale > 0) return VT_R8;
      return precision > 9 ? VT_I8 : VT_I4;
    case SQL_BIT:
      return VT_BOOL;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
      return VT_DATE;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return kBytesType;
    default:  // character types, and anything else in its text form
      return VT_BSTR;
  }
}

SQLSMALLINT OdbcCursor::ColumnCount(const StatementHandle& statement) {
  SQLSMALLINT count = 0;
  statement.Check(SQLNumResultCols(statement.Get(), &count));
  return count;
}

OdbcCursor::Column OdbcCursor::Describe(SQLUSMALLINT number, ColumnInfo& info) const {
  std::vector<SQLWCHAR> name(kFirstNameCapacity);
  SQLSMALLINT name_length = 0;
  SQLSMALLINT sql_type = 0;
  SQLULEN precision = 0;
  SQLSMALLINT scale = 0;
  SQLSMALLINT nullable = 0;
  auto describe = [&] {
    statement_->Check(SQLDescribeColW(statement_->Get(), number, name.data(),
                                      static_cast<SQLSMALLINT>(name.size()), &name_length,
                                      &sql_type, &precision, &scale, &nullable));
  };
  describe();
  // The driver reports the full length without the terminator. 128 units hold 127 characters, so a
  // reported 128 already means a cut name, and the buffer grows to 129 before asking again.
  if (name_length >= static_cast<SQLSMALLINT>(name.size())) {  // the name was cut
    name.resize(static_cast<std::size_t>(name_length) + 1);
    describe();
  }
  // Keeps the length within the buffer even if a driver reports a negative or larger one.
  const auto length = std::min<std::size_t>(std::max<SQLSMALLINT>(name_length, 0), name.size());
  info.name = WideText::ToUtf8(name.data(), length);
  info.type = VarTypeForSqlType(sql_type, precision, scale);
  return Column{number, sql_type, info.type};
}

Variant OdbcCursor::Read(const Column& column) const {
  // The array type is a different value from plain VT_UI1, which the switch below reads as a
  // single small integer.
  if (column.type == kBytesType) return ReadBytes(column);
  switch (column.type) {
    case VT_I2:
      return ReadFixed<SQLSMALLINT>(column, SQL_C_SSHORT);
    case VT_I4:
      return ReadFixed<SQLINTEGER>(column, SQL_C_SLONG);
    case VT_I8:
      return ReadFixed<SQLBIGINT>(column, SQL_C_SBIGINT);
    case VT_UI1:
      return ReadFixed<SQLCHAR>(column, SQL_C_UTINYINT);
    case VT_BOOL:
      return ReadFixed<bool>(column, SQL_C_BIT);
    case VT_R4:
      return ReadFixed<SQLREAL>(column, SQL_C_FLOAT);
    case VT_R8:
      return ReadFixed<SQLDOUBLE>(column, SQL_C_DOUBLE);
    case VT_DATE:
      return IsTimeOfDay(column.sql_type)
                 ? ReadFixed<SQL_TIME_STRUCT>(column, SQL_C_TYPE_TIME)
                 : ReadFixed<SQL_TIMESTAMP_STRUCT>(column, SQL_C_TYPE_TIMESTAMP);
    default:
      return ReadText(column);
  }
}

// Reads a value of fixed size in C type `c_type` into a T; `bool` stands
// for SQL_C_BIT's one byte.
template <typename T>
Variant OdbcCursor::ReadFixed(const Column& column, SQLSMALLINT c_type) const {
  using Buffer = std::conditional_t<std::is_same_v<T, bool>, SQLCHAR, T>;
  // SQL_C_BIT writes an unsigned byte, so a bool is read through SQLCHAR and compared with 0
  // afterwards.
  Buffer value{};
  SQLLEN indicator = 0;
  statement_->Check(
      SQLGetData(statement_->Get(), column.number, c_type, &value, sizeof(value), &indicator));
  // Must come before the value is used: for a NULL the driver reports only the indicator, and the
  // zeroed buffer would pass for a real 0.
  if (indicator == SQL_NULL_DATA) return Variant::MakeNull();
  if constexpr (std::is_same_v<T, bool>) {
    return Variant(value != 0);
  } else if constexpr (std::is_same_v<T, SQL_TIMESTAMP_STRUCT>) {
    return Variant(DateFromTimestamp(value));
  } else if constexpr (std::is_same_v<T, SQL_TIME_STRUCT>) {
    return Variant(DateFromTime(value));
  } else {
    return Variant(value);
  }
}

// Text comes in pieces, each ended by a terminator the driver adds. A piece
// was cut when the driver says so (SQL_SUCCESS_WITH_INFO) and the length
// still to come exceeds the room or is unknown.
Variant OdbcCursor::ReadText(const Column& column) const {
  // 8192 bytes make 4096 units, of which one is kept for the terminator. A text of 10,000 units
  // therefore arrives as 4095, 4095 and 1810: the indicator counts the bytes still to come before
  // each call, first 20,000, then 11,810, then 3620.
  std::vector<SQLWCHAR> piece(kPieceBytes / sizeof(SQLWCHAR));
  const std::size_t room = piece.size() - 1;
  std::vector<SQLWCHAR> text;
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = statement_->Check(
        SQLGetData(statement_->Get(), column.number, SQL_C_WCHAR, piece.data(),
                   static_cast<SQLLEN>(piece.size() * sizeof(SQLWCHAR)), &indicator),
        NoData::kIsNormal);
    // Ends the loop when an earlier piece looked cut, for instance with an unknown total, but
    // nothing was left.
    if (rc == SQL_NO_DATA) break;
    // SQL_NULL_DATA is negative and would turn into a huge length in the casts below.
    if (indicator == SQL_NULL_DATA) return Variant::MakeNull();
    const bool cut = rc == SQL_SUCCESS_WITH_INFO &&
                     (indicator == SQL_NO_TOTAL ||
                      static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR) > room);
    // For a cut piece the indicator tells what remained, or that the total is unknown, not what
    // was delivered, so the full room is taken.
    const std::size_t units =
        cut ? room : std::min(static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR), room);
    text.insert(text.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(units));
    if (!cut) break;
  }
  // Whole before converting: a piece may end inside a surrogate pair.
  return Variant(WideText::ToUtf8(text.data(), text.size()));
}

// Works like ReadText, but binary data has no terminator, so the whole piece counts: 20,000 bytes
// arrive as 8192, 8192 and 3616. An empty value gives an empty array, distinct from Null.
Variant OdbcCursor::ReadBytes(const Column& column) const {
  std::vector<unsigned char> piece(kPieceBytes);
  ByteArray bytes;
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc =
        statement_->Check(SQLGetData(statement_->Get(), column.number, SQL_C_BINARY, piece.data(),
                                     static_cast<SQLLEN>(piece.size()), &indicator),
                          NoData::kIsNormal);
    if (rc == SQL_NO_DATA) break;
    if (indicator == SQL_NULL_DATA) return Variant::MakeNull();
    const bool cut =
        rc == SQL_SUCCESS_WITH_INFO &&
        (indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > piece.size());
    const std::size_t count =
        cut ? piece.size() : std::min(static_cast<std::size_t>(indicator), piece.size());
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count));
    if (!cut) break;
  }
  return Variant(std::move(bytes));
}

}  // namespace fa
