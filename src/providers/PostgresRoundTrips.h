// How many times the native PostgreSQL provider has sent work to a server
// and waited for its answer, across the process. Between an application
// server and its database each such exchange costs far more than the work
// the server does for a short statement, so the benchmarks report it per
// call. Statements sent together in one pipeline count once; connecting
// does not count (pooled sessions connect once).
#pragma once

#include <atomic>
#include <cstdint>

namespace fa {

class PostgresRoundTrips {
 public:
  static std::uint64_t Count() { return count_.load(std::memory_order_relaxed); }
  static void Add() { count_.fetch_add(1, std::memory_order_relaxed); }

 private:
  static inline std::atomic<std::uint64_t> count_{0};
};

}  // namespace fa
