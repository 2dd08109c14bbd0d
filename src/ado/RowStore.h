// Where a client-side recordset keeps every row of its query: filled from
// the cursor once, then read by position as the recordset moves. The
// recordset reaches the store once per row it appends or reads, never per
// value.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "ado/Provider.h"

namespace fa {

class RowStore {
 public:
  virtual ~RowStore() = default;
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;

  // The store that keeps the rows of `cursor` best: compact rows when the
  // cursor writes them itself, Variant values otherwise.
  static std::unique_ptr<RowStore> For(const Cursor& cursor);

  // Appends the next row of `cursor`. Returns false at the end, with no
  // row added. Raises what the cursor raises, and std::logic_error when
  // the row's value count is not the cursor's column count.
  virtual bool AppendFrom(Cursor& cursor) = 0;
  [[nodiscard]] virtual std::size_t RowCount() const = 0;
  // The values of row `row`. The view is valid until the next Row call or
  // the store's destruction. REQUIRES: row < RowCount().
  [[nodiscard]] virtual std::span<const Variant> Row(std::size_t row) const = 0;

 protected:
  RowStore() = default;
};

}  // namespace fa
