/*
 * Appends fetched rows to the last chunk and finds them again by arithmetic, which works only
 * while each counted row holds exactly width_ values.
 */
#include "ado/VariantRowStore.h"

#include <stdexcept>
#include <utility>

#include "ado/RowChunkPool.h"

namespace fa {

VariantRowStore::~VariantRowStore() {
  RowChunkPool& pool = RowChunkPool::Instance();
  for (std::vector<Variant>& chunk : chunks_) pool.Give(std::move(chunk));
}

bool VariantRowStore::AppendFrom(Cursor& cursor) {
  if (row_count_ % kRowsPerChunk == 0) {
    chunks_.push_back(RowChunkPool::Instance().Take(kRowsPerChunk * width_));
  }
  std::vector<Variant>& chunk = chunks_.back();
  const std::size_t before = chunk.size();
  if (!cursor.FetchAppend(chunk)) return false;
  if (chunk.size() - before != width_) {
    throw std::logic_error("The provider gave a row with a value count unlike its columns");
  }
  ++row_count_;
  return true;
}

std::span<const Variant> VariantRowStore::Row(std::size_t row) const {
  const std::vector<Variant>& chunk = chunks_[row / kRowsPerChunk];
  // With a width of 3, row 2050 lies in chunk 2 at row 2, so its values start at offset 6.
  return std::span<const Variant>(chunk).subspan((row % kRowsPerChunk) * width_, width_);
}

}  // namespace fa
