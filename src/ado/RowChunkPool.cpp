/*
 * Lends emptied vectors to row stores and takes them back, most recently returned first. One mutex
 * guards the list and its byte count, which must change together; values are destroyed and memory
 * reserved outside it.
 */
#include "ado/RowChunkPool.h"

#include <new>
#include <utility>

namespace fa {

RowChunkPool& RowChunkPool::Instance() {
  static RowChunkPool pool;
  return pool;
}

std::vector<Variant> RowChunkPool::Take(std::size_t capacity) {
  std::vector<Variant> chunk;
  {
    const std::lock_guard lock(mutex_);
    if (!kept_.empty()) {
      chunk = std::move(kept_.back());
      kept_.pop_back();
      kept_bytes_ -= BytesOf(chunk);
    }
  }
  chunk.reserve(capacity);
  return chunk;
}

void RowChunkPool::Give(std::vector<Variant> chunk) noexcept {
  chunk.clear();  // outside the lock: values with storage of their own free it
  if (chunk.capacity() == 0) return;
  const std::lock_guard lock(mutex_);
  const std::size_t bytes = BytesOf(chunk);
  if (kept_bytes_ + bytes > kMaxKeptBytes) return;
  try {
    kept_.push_back(std::move(chunk));
    // Counted only once push_back has succeeded, so a failed one leaves the total right.
    kept_bytes_ += bytes;
  } catch (const std::bad_alloc&) {
    // The chunk is freed instead.
  }
}

std::size_t RowChunkPool::KeptBytes() {
  const std::lock_guard lock(mutex_);
  return kept_bytes_;
}

}  // namespace fa
