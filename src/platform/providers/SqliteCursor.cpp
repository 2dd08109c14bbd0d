/*
 * Steps a prepared SQLite statement and turns each row into Variants. The constructor records the
 * column names and declared types once, and every fetch then combines those with the storage type
 * SQLite reports for the single value. A finished or failed statement is not stepped again, and
 * the destructor offers it back to the cache it came from.
 */
#include "platform/providers/SqliteCursor.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <string_view>

namespace fa {

namespace {

bool Contains(const std::string& upper, const char* part) {
  return upper.find(part) != std::string::npos;
}

// The declared type is a preference, not a promise, since SQLite stores any integer in any column.
// A value that does not fit falls through to 32 bits, then 64: 300 in a TINYINT column comes back
// as a 32-bit integer, and 3000000000 in an INT column as a 64-bit one.
Variant IntegerValue(sqlite3_int64 value, VarType declared) {
  switch (declared) {
    case VT_I2:
      if (value >= std::numeric_limits<std::int16_t>::min() &&
          value <= std::numeric_limits<std::int16_t>::max()) {
        return static_cast<std::int16_t>(value);
      }
      break;
    case VT_UI1:
      if (value >= 0 && value <= 255) return static_cast<std::uint8_t>(value);
      break;
    case VT_BOOL:
      return value != 0;
    case VT_I8:
      return static_cast<std::int64_t>(value);
    case VT_R8:
    case VT_R4:
      return static_cast<double>(value);
    default:
      break;
  }
  if (value >= std::numeric_limits<std::int32_t>::min() &&
      value <= std::numeric_limits<std::int32_t>::max()) {
    return static_cast<std::int32_t>(value);
  }
  return static_cast<std::int64_t>(value);
}

// Text in a date column that does not convert is returned unchanged, so a bad date neither fails
// the row nor loses its content.
Variant TextValue(std::string text, VarType declared) {
  if (declared == VT_DATE) {
    Variant date;
    if (ChangeType(date, Variant(text), VT_DATE) == S_OK_CODE) return date;
  }
  return Variant(std::move(text));
}

}  // namespace

// Matches by substring, so the order of tests matters: "BIGINT", "SMALLINT" and "TINYINT" all
// contain "INT" and must be tried before it. A null pointer, which SQLite gives for expressions,
// yields VT_EMPTY, meaning no preference.
VarType SqliteDeclaredType(const char* declared_type) {
  if (declared_type == nullptr) return VT_EMPTY;
  std::string upper(declared_type);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (Contains(upper, "BIGINT")) return VT_I8;
  if (Contains(upper, "SMALLINT")) return VT_I2;
  if (Contains(upper, "TINYINT")) return VT_UI1;
  if (Contains(upper, "INT")) return VT_I4;
  if (Contains(upper, "CHAR") || Contains(upper, "TEXT") || Contains(upper, "CLOB")) {
    return VT_BSTR;
  }
  if (Contains(upper, "BLOB") || Contains(upper, "BINARY")) {
    return static_cast<VarType>(VT_ARRAY | VT_UI1);
  }
  if (Contains(upper, "REAL") || Contains(upper, "FLOA") || Contains(upper, "DOUB") ||
      Contains(upper, "NUMERIC") || Contains(upper, "DECIMAL")) {
    return VT_R8;
  }
  if (Contains(upper, "DATE") || Contains(upper, "TIME")) return VT_DATE;
  if (Contains(upper, "BOOL") || Contains(upper, "BIT")) return VT_BOOL;
  return VT_EMPTY;
}

SqliteCursor::SqliteCursor(sqlite3* db, SqliteStatementPtr statement, std::string text,
                           std::weak_ptr<SqliteStatementCache> cache)
    : db_(db), statement_(std::move(statement)), text_(std::move(text)), cache_(std::move(cache)) {
  const int count = sqlite3_column_count(statement_.get());
  columns_.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    columns_.push_back(
        ColumnInfo{sqlite3_column_name(statement_.get(), i),
                   SqliteDeclaredType(sqlite3_column_decltype(statement_.get(), i))});
  }
}

SqliteCursor::~SqliteCursor() {
  // The weak pointer allows the cache to go first; the statement then stays with this cursor's own
  // pointer.
  if (auto cache = cache_.lock()) cache->Return(text_, std::move(statement_));
}

bool SqliteCursor::Fetch(std::vector<Variant>& row) {
  // Without this check another sqlite3_step after SQLITE_DONE could start the query over from its
  // first row.
  if (done_) return false;
  const int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_DONE) {
    done_ = true;
    return false;
  }
  if (rc != SQLITE_ROW) {
    // Set before throwing, so a caller that catches the error and fetches again gets false.
    done_ = true;
    ThrowSqliteError(db_, rc);
  }
  // Values are built in place: assigning over default ones costs a visit
  // of the old value for every cell of a long list.
  row.clear();
  row.reserve(columns_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i) row.push_back(ColumnValue(static_cast<int>(i)));
  return true;
}

Variant SqliteCursor::ColumnValue(int index) const {
  sqlite3_stmt* statement = statement_.get();
  const VarType declared = columns_[static_cast<std::size_t>(index)].type;
  switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
      return IntegerValue(sqlite3_column_int64(statement, index), declared);
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, index);
    case SQLITE_TEXT: {
      // The text call must precede sqlite3_column_bytes, which then gives the length of the UTF-8
      // form. Using that length keeps any zero bytes inside the text.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
      return TextValue(
          std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, index))),
          declared);
    }
    case SQLITE_BLOB: {
      // SQLite returns a null pointer for an empty blob; the size is then 0, and the result is an
      // empty array rather than Null.
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, index));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, index));
      return ByteArray(data, data + size);
    }
    default:
      return Variant::MakeNull();
  }
}

}  // namespace fa
