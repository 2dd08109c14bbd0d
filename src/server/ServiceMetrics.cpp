#include "server/ServiceMetrics.h"

#include <algorithm>
#include <sstream>

namespace fa {

namespace {

std::string Labels(const std::tuple<std::string, std::string, int>& key) {
  const auto& [method, route, status] = key;
  // Methods and route patterns are the service's own texts, with nothing a
  // label value must escape.
  return "method=\"" + method + "\",route=\"" + route + "\",status=\"" + std::to_string(status) +
         "\"";
}

}  // namespace

void ServiceMetrics::Record(std::string_view method, std::string_view route, int status,
                            double seconds) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Series& series = series_[Key(method, route, status)];
  const auto bucket = std::lower_bound(kBuckets.begin(), kBuckets.end(), seconds);
  if (bucket != kBuckets.end())
    ++series.buckets[static_cast<std::size_t>(bucket - kBuckets.begin())];
  ++series.count;
  series.sum += seconds;
}

std::string ServiceMetrics::Text() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::ostringstream out;
  out << "# HELP fastatus_http_requests_total Requests answered.\n"
         "# TYPE fastatus_http_requests_total counter\n";
  for (const auto& [key, series] : series_) {
    out << "fastatus_http_requests_total{" << Labels(key) << "} " << series.count << '\n';
  }
  out << "# HELP fastatus_http_request_duration_seconds Time from request to answer.\n"
         "# TYPE fastatus_http_request_duration_seconds histogram\n";
  for (const auto& [key, series] : series_) {
    const std::string labels = Labels(key);
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
      cumulative += series.buckets[i];
      out << "fastatus_http_request_duration_seconds_bucket{" << labels << ",le=\"" << kBuckets[i]
          << "\"} " << cumulative << '\n';
    }
    out << "fastatus_http_request_duration_seconds_bucket{" << labels << ",le=\"+Inf\"} "
        << series.count << '\n'
        << "fastatus_http_request_duration_seconds_sum{" << labels << "} " << series.sum << '\n'
        << "fastatus_http_request_duration_seconds_count{" << labels << "} " << series.count
        << '\n';
  }
  return out.str();
}

}  // namespace fa
