// The server-side prepared statements of one session, by statement text and
// parameter types: a statement is parsed and planned once, then each run
// costs one round trip.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "providers/PostgresConnection.h"

namespace fa {

class PostgresStatementCache {
 public:
  static constexpr std::size_t kDefaultCapacity = 128;
  explicit PostgresStatementCache(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // The name of the prepared statement for `text` (markers numbered $1..)
  // with parameters of `types`, preparing it on first use; beyond the
  // capacity the least recently used statement is deallocated. `fresh`
  // tells whether it was prepared just now. Raises DatabaseError.
  std::string Prepare(PostgresConnection& connection, const std::string& text,
                      const std::vector<std::uint32_t>& types, bool* fresh);
  // The name for `text` with `types`, for a statement that goes out in a
  // pipeline; sends nothing. `*fresh` tells that it is new: the caller
  // prepares it in the pipeline, ahead of its first run. Beyond the
  // capacity the least recently used statement is let go, and its name
  // put in `*evicted` for the caller to deallocate in the same pipeline
  // (empty when none was).
  std::string NameInPipeline(const std::string& text, const std::vector<std::uint32_t>& types,
                             bool* fresh, std::string* evicted);
  // Forgets, sending nothing, a statement whose preparation in a pipeline
  // did not run or failed.
  void Drop(const std::string& text, const std::vector<std::uint32_t>& types) {
    entries_.erase(KeyOf(text, types));
  }
  // Forgets, sending nothing, the statement named `name`, which the server
  // still holds: the caller deallocates it when the session can. Whether
  // the cache had it.
  bool ForgetName(const std::string& name);

  // A statement of some session was found stale: the tables changed shape,
  // so every session's statements may be. Each cache forgets all it holds
  // at its next CatchUp.
  static void MarkAllStale() { stale_epoch_.fetch_add(1, std::memory_order_relaxed); }
  // Forgets every statement, sending nothing, when any was marked stale
  // since the last call; the caller then deallocates them all on the
  // server (DEALLOCATE ALL) before it prepares another. Whether it did.
  bool CatchUp();

 private:
  struct Entry {
    std::string name;
    std::uint64_t last_use;
  };

  static std::string KeyOf(const std::string& text, const std::vector<std::uint32_t>& types);
  std::unordered_map<std::string, Entry>::iterator LeastRecentlyUsed();
  void EvictLeastRecentlyUsed(PostgresConnection& connection);
  static void Deallocate(PostgresConnection& connection, const std::string& name);

  static inline std::atomic<std::uint64_t> stale_epoch_{0};

  std::size_t capacity_;
  std::uint64_t seen_epoch_ = stale_epoch_.load(std::memory_order_relaxed);
  std::unordered_map<std::string, Entry> entries_;
  std::uint64_t clock_ = 0;
  std::uint64_t names_made_ = 0;
};

}  // namespace fa
