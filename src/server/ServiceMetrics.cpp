/*
 * Keeps one running tally per method, route and status, and renders all of them as text on
 * request. Recording folds the method into a bounded label, then updates the tally in a shared
 * map; rendering walks that map under the same mutex. Buckets are stored separately and summed
 * only when rendered.
 */
#include "server/ServiceMetrics.h"

#include <algorithm>
#include <sstream>

namespace fa {

namespace {

// A label value as the text format writes it.
std::string LabelValue(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    // Left bare, a quote would end the label value early, and a newline would split the sample's
    // line in two.
    if (c == '\\' || c == '"') {
      escaped += '\\';
      escaped += c;
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string Labels(const std::tuple<std::string, std::string, int>& key) {
  const auto& [method, route, status] = key;
  return "method=\"" + LabelValue(method) + "\",route=\"" + LabelValue(route) + "\",status=\"" +
         std::to_string(status) + "\"";
}

// The methods HTTP defines keep their name; any other a client invents
// counts as "other", so that clients cannot add series at will.
std::string_view MethodLabel(std::string_view method) {
  static constexpr std::string_view kKnown[] = {"GET",    "HEAD",    "POST",  "PUT",    "PATCH",
                                                "DELETE", "OPTIONS", "TRACE", "CONNECT"};
  for (const std::string_view known : kKnown) {
    // The match is case-sensitive, so "get" counts as "other".
    if (method == known) return known;
  }
  return "other";
}

}  // namespace

void ServiceMetrics::Record(std::string_view method, std::string_view route, int status,
                            double seconds) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // The first request with a given key creates its series, all zeros.
  Series& series = series_[Key(MethodLabel(method), route, status)];
  // Finds the first bound not below the time, so bounds are inclusive: 0.005 falls in bucket 3,
  // 0.006 in bucket 4. Above 2.5 no bucket matches, and only the count and sum grow.
  const auto bucket = std::lower_bound(kBuckets.begin(), kBuckets.end(), seconds);
  if (bucket != kBuckets.end())
    ++series.buckets[static_cast<std::size_t>(bucket - kBuckets.begin())];
  ++series.count;
  series.sum += seconds;
}

std::string ServiceMetrics::Text() const {
  // Held to the end, so both metrics show the same moment; Record waits meanwhile.
  const std::lock_guard<std::mutex> lock(mutex_);
  std::ostringstream out;
  out << "# HELP fastatus_http_requests_total Requests answered.\n"
         "# TYPE fastatus_http_requests_total counter\n";
  for (const auto& [key, series] : series_) {
    out << "fastatus_http_requests_total{" << Labels(key) << "} " << series.count << '\n';
  }
  out << "# HELP fastatus_http_request_duration_seconds Time from request to answer.\n"
         "# TYPE fastatus_http_request_duration_seconds histogram\n";
  // A second pass, because the format wants each metric's samples together under its own header.
  for (const auto& [key, series] : series_) {
    const std::string labels = Labels(key);
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
      // Stored counts 2, 0, 1 come out as 2, 2, 3.
      cumulative += series.buckets[i];
      out << "fastatus_http_request_duration_seconds_bucket{" << labels << ",le=\"" << kBuckets[i]
          << "\"} " << cumulative << '\n';
    }
    // Takes the full count, not the running sum, which lacks requests slower than the last bound.
    out << "fastatus_http_request_duration_seconds_bucket{" << labels << ",le=\"+Inf\"} "
        << series.count << '\n'
        << "fastatus_http_request_duration_seconds_sum{" << labels << "} " << series.sum << '\n'
        << "fastatus_http_request_duration_seconds_count{" << labels << "} " << series.count
        << '\n';
  }
  return out.str();
}

}  // namespace fa
