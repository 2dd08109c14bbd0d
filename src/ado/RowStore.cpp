/*
 * Asks the cursor which row layout it can fill and creates the matching store, sized by its column
 * count.
 */
#include "ado/RowStore.h"

#include "ado/CompactRowStore.h"
#include "ado/VariantRowStore.h"

namespace fa {

std::unique_ptr<RowStore> RowStore::For(const Cursor& cursor) {
  const std::size_t width = cursor.Columns().size();
  if (cursor.FillsCompactRows()) return std::make_unique<CompactRowStore>(width);
  return std::make_unique<VariantRowStore>(width);
}

}  // namespace fa
