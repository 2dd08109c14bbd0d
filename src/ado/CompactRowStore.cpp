/*
 * Rebuilds a row on request; the returned span is valid only until the next Row call, which
 * overwrites `built_`.
 */
#include "ado/CompactRowStore.h"

namespace fa {

std::span<const Variant> CompactRowStore::Row(std::size_t row) const {
  rows_.Read(row, width_, built_);
  return built_;
}

}  // namespace fa
