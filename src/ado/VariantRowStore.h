// Rows kept as Variant values, one row after another, in chunks of
// kRowsPerChunk rows taken from RowChunkPool and given back to it on
// destruction: a vector per row costs an allocation per row of a long
// list, and one vector for all moves every value each time it grows.
#pragma once

#include <cstddef>
#include <vector>

#include "ado/RowStore.h"

namespace fa {

class VariantRowStore : public RowStore {
 public:
  static constexpr std::size_t kRowsPerChunk = 1024;

  explicit VariantRowStore(std::size_t width) : width_(width) {}
  ~VariantRowStore() override;

  bool AppendFrom(Cursor& cursor) override;
  [[nodiscard]] std::size_t RowCount() const override { return row_count_; }
  [[nodiscard]] std::span<const Variant> Row(std::size_t row) const override;

 private:
  std::size_t width_;
  std::vector<std::vector<Variant>> chunks_;
  std::size_t row_count_ = 0;
};

}  // namespace fa
