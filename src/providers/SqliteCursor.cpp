#include "providers/SqliteCursor.h"

#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "providers/ValueText.h"
#include "values/Text.h"

namespace fa {

namespace {

// Values are built where they stay: a value moved there costs a visit of
// its alternative for every cell of a long list. They go to a vector of
// values or to compact rows alike.
template <typename T>
void Put(std::vector<Variant>& values, T&& value) {
  values.emplace_back(std::forward<T>(value));
}
template <typename T>
void Put(CompactRows& rows, T&& value) {
  rows.Add(std::forward<T>(value));
}

template <typename Sink>
void AppendInteger(sqlite3_int64 value, VarType declared, Sink& values) {
  switch (declared) {
    case VT_I2:
      if (value >= std::numeric_limits<std::int16_t>::min() &&
          value <= std::numeric_limits<std::int16_t>::max()) {
        Put(values, static_cast<std::int16_t>(value));
        return;
      }
      break;
    case VT_UI1:
      if (value >= 0 && value <= 255) {
        Put(values, static_cast<std::uint8_t>(value));
        return;
      }
      break;
    case VT_BOOL:
      Put(values, value != 0);
      return;
    case VT_I8:
      Put(values, static_cast<std::int64_t>(value));
      return;
    case VT_R8:
    case VT_R4:
      Put(values, static_cast<double>(value));
      return;
    default:
      break;
  }
  if (value >= std::numeric_limits<std::int32_t>::min() &&
      value <= std::numeric_limits<std::int32_t>::max()) {
    Put(values, static_cast<std::int32_t>(value));
  } else {
    Put(values, static_cast<std::int64_t>(value));
  }
}

template <typename Sink>
void AppendText(std::string_view text, VarType declared, Sink& values) {
  if (declared == VT_DATE) {
    // The ISO form is what the session writes and SQLite's date functions
    // give; any other text a date column holds is read as text would be.
    if (const std::optional<Date> iso = ParseTimestamp(text)) {
      Put(values, *iso);
      return;
    }
    Variant date;
    if (ChangeType(date, Variant(std::string(text)), VT_DATE) == kOk) {
      Put(values, std::move(date));
      return;
    }
  }
  Put(values, text);
}

}  // namespace

VarType SqliteDeclaredType(const char* declared_type) {
  if (declared_type == nullptr) return VT_EMPTY;
  // Folded once, then searched for each name: a list reads every column's
  // declared type.
  const std::string type = ToUpperAscii(declared_type);
  const auto has = [&type](std::string_view part) { return type.find(part) != std::string::npos; };
  if (has("BIGINT")) return VT_I8;
  if (has("SMALLINT")) return VT_I2;
  if (has("TINYINT")) return VT_UI1;
  if (has("INT")) return VT_I4;
  if (has("CHAR") || has("TEXT") || has("CLOB")) return VT_BSTR;
  if (has("BLOB") || has("BINARY")) return static_cast<VarType>(VT_ARRAY | VT_UI1);
  if (has("REAL") || has("FLOA") || has("DOUB") || has("NUMERIC") || has("DECIMAL")) return VT_R8;
  if (has("DATE") || has("TIME")) return VT_DATE;
  if (has("BOOL") || has("BIT")) return VT_BOOL;
  return VT_EMPTY;
}

SqliteCursor::SqliteCursor(sqlite3* db, SqliteStatementPtr statement, std::string text,
                           std::weak_ptr<SqliteStatementCache> cache, bool finished)
    : db_(db),
      statement_(std::move(statement)),
      text_(std::move(text)),
      cache_(std::move(cache)),
      done_(finished) {
  const int count = sqlite3_column_count(statement_.get());
  columns_.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    columns_.push_back(
        ColumnInfo{sqlite3_column_name(statement_.get(), i),
                   SqliteDeclaredType(sqlite3_column_decltype(statement_.get(), i))});
  }
}

SqliteCursor::~SqliteCursor() {
  if (auto cache = cache_.lock()) cache->Return(text_, std::move(statement_));
}

bool SqliteCursor::Step() {
  if (done_) return false;
  const int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_DONE) {
    done_ = true;
    return false;
  }
  if (rc != SQLITE_ROW) {
    done_ = true;
    ThrowSqliteError(db_, rc);
  }
  return true;
}

bool SqliteCursor::FetchAppend(std::vector<Variant>& values) {
  if (!Step()) return false;
  values.reserve(values.size() + columns_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i) AppendColumnValue(static_cast<int>(i), values);
  return true;
}

bool SqliteCursor::FetchCompact(CompactRows& rows) {
  if (!Step()) return false;
  rows.BeginRow();
  for (std::size_t i = 0; i < columns_.size(); ++i) AppendColumnValue(static_cast<int>(i), rows);
  return true;
}

// The column's value is read through its sqlite3_value: one call into the
// library per value instead of two or three. The value is unprotected,
// which is safe here: a session's connection is used by one thread at a
// time (SQLITE_OPEN_NOMUTEX).
template <typename Sink>
void SqliteCursor::AppendColumnValue(int index, Sink& values) const {
  sqlite3_value* value = sqlite3_column_value(statement_.get(), index);
  const VarType declared = columns_[static_cast<std::size_t>(index)].type;
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      AppendInteger(sqlite3_value_int64(value), declared, values);
      return;
    case SQLITE_FLOAT:
      Put(values, sqlite3_value_double(value));
      return;
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      AppendText(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value))),
                 declared, values);
      return;
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
      const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
      Put(values, Variant(ByteArray(data, data + size)));
      return;
    }
    default:
      Put(values, Variant::MakeNull());
  }
}

}  // namespace fa
