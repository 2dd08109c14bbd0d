// Rows kept as compact rows, written by a cursor that can fill them itself
// (SQLite's): a long list costs a few bytes per value, and a row's values
// are built only when it is read, into storage that the next row reuses.
#pragma once

#include <cstddef>
#include <vector>

#include "ado/CompactRows.h"
#include "ado/RowStore.h"

namespace fa {

class CompactRowStore : public RowStore {
 public:
  explicit CompactRowStore(std::size_t width) : width_(width) {}

  // REQUIRES: cursor.FillsCompactRows().
  bool AppendFrom(Cursor& cursor) override { return cursor.FetchCompact(rows_); }
  [[nodiscard]] std::size_t RowCount() const override { return rows_.RowCount(); }
  [[nodiscard]] std::span<const Variant> Row(std::size_t row) const override;

 private:
  std::size_t width_;
  CompactRows rows_;
  // The row last read, built from the bytes.
  mutable std::vector<Variant> built_;
};

}  // namespace fa
