// Storage for the rows of client-side recordsets, kept for the next one
// when a recordset lets go of it. Fresh memory costs a page fault per page
// on first touch, which dominates reading a long list; freed memory of that
// size goes back to the system at once, so every list would pay again.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "values/Variant.h"

namespace fa {

class RowChunkPool {
 public:
  // How much storage the process keeps for reuse at most.
  static constexpr std::size_t kMaxKeptBytes = std::size_t{64} << 20;

  static RowChunkPool& Instance();

  // An empty chunk with room for `capacity` values.
  std::vector<Variant> Take(std::size_t capacity);
  // Destroys the chunk's values and keeps its storage while the pool is
  // under its bound; frees it otherwise.
  void Give(std::vector<Variant> chunk) noexcept;

  // The bytes kept now.
  [[nodiscard]] std::size_t KeptBytes();

 private:
  static std::size_t BytesOf(const std::vector<Variant>& chunk) {
    return chunk.capacity() * sizeof(Variant);
  }

  std::mutex mutex_;
  std::vector<std::vector<Variant>> kept_;
  std::size_t kept_bytes_ = 0;
};

}  // namespace fa
