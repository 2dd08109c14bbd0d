// The rows of one SQLite statement, stepped as they are fetched.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ado/Provider.h"
#include "providers/SqliteSession.h"

namespace fa {

class SqliteCursor : public Cursor {
 public:
  // Takes the statement, already bound and not yet stepped (or, when
  // `finished`, already run to its end: the cursor then has no rows); gives
  // it back to `cache` (when that still exists) on destruction.
  SqliteCursor(sqlite3* db, SqliteStatementPtr statement, std::string text,
               std::weak_ptr<SqliteStatementCache> cache, bool finished = false);
  ~SqliteCursor() override;
  SqliteCursor(const SqliteCursor&) = delete;
  SqliteCursor& operator=(const SqliteCursor&) = delete;

  [[nodiscard]] const std::vector<ColumnInfo>& Columns() const override { return columns_; }
  bool FetchAppend(std::vector<Variant>& values) override;
  [[nodiscard]] bool FillsCompactRows() const override { return true; }
  bool FetchCompact(CompactRows& rows) override;

 private:
  // Steps to the next row; false at the end.
  bool Step();
  template <typename Sink>
  void AppendColumnValue(int index, Sink& values) const;

  sqlite3* db_;
  SqliteStatementPtr statement_;
  std::string text_;
  std::weak_ptr<SqliteStatementCache> cache_;
  std::vector<ColumnInfo> columns_;
  bool done_ = false;
};

// The VARIANT type that a column of this declared type reads as; VT_EMPTY
// when the type says nothing (expressions), so each value decides.
VarType SqliteDeclaredType(const char* declared_type);

}  // namespace fa
