/*
 * Renders rows as comparable text and measures texts in characters instead of bytes.
 */
#include "StatusSides.h"

#include <algorithm>

namespace fa::bench {

std::string SnapshotLine(const RowView& row) {
  std::string line;
  for (const std::string_view text : {row.number, row.name}) line.append(text).append("|");
  for (const std::int32_t value : {row.level, row.parent_id, row.detail, row.depreciates}) {
    line.append(std::to_string(value)).append("|");
  }
  return line.append(row.short_number).append("\n");
}

std::size_t CharacterCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the six bytes of "状态"
    // count as 2.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace fa::bench
