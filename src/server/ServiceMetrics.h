// The service's own counts for Prometheus: requests, and a histogram of
// their latency, by method, route and status. Safe to use from every
// worker thread at once.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

namespace fa {

class ServiceMetrics {
 public:
  // The upper bounds of the latency buckets, in seconds.
  static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                      0.05,   0.1,   0.25,   0.5,   1,    2.5};

  // Counts one answered request. `route` is the route's pattern, never the
  // path as the client sent it, so that the series stay few.
  void Record(std::string_view method, std::string_view route, int status, double seconds);

  // Everything counted so far, in Prometheus's text exposition format.
  [[nodiscard]] std::string Text() const;

 private:
  struct Series {
    std::array<std::uint64_t, kBuckets.size()> buckets{};  // not cumulative
    std::uint64_t count = 0;
    double sum = 0;
  };
  using Key = std::tuple<std::string, std::string, int>;  // method, route, status

  mutable std::mutex mutex_;
  std::map<Key, Series> series_;
};

}  // namespace fa
