/*
 * Collects the load results of the benchmark cases and prints them as a Markdown table followed by
 * three comparisons judged against fixed targets. Plan fixes the order of the rows, Add stores a
 * result and at once recomputes the medians of its case, and Print reads only those medians, so it
 * belongs after the last run. The printing methods look cases up by key and leave out or dash what
 * did not run, which lets a filtered benchmark run still give a readable summary.
 */
#include "HttpSummary.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>

namespace fa::bench {

namespace {

// The pointer to member picks the figure, so one function serves them all. `runs` must not be
// empty, or `middle - 1` would wrap; Add pushes a run before calling. Figures 10, 30, 20 give 20;
// with a fourth of 40 the two middle ones give 25.
double MedianOf(const std::vector<LoadResult>& runs, double LoadResult::*figure) {
  std::vector<double> values;
  for (const LoadResult& run : runs) values.push_back(run.*figure);
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// `pattern` must consume exactly one double. Text beyond 63 characters is cut off, not overrun.
std::string Format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Switches unit at 10 ms: 9500 gives "9500.0 us" and 12345 gives "12.3 ms". Negative values, which
// the difference in PrintAddedLatency can produce, stay in microseconds.
std::string Microseconds(double value) {
  return value >= 10'000 ? Format("%.1f ms", value / 1000) : Format("%.1f us", value);
}

std::string Rate(double value) { return Format("%.0f", value); }

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

const char* SideName(Side side) {
  switch (side) {
    case Side::kHttp:
      return "http";
    case Side::kInProcess:
      return "inprocess";
    case Side::kHttpCrowded:
      return "http-crowded";
  }
  return "?";
}

// A repeated pair keeps its first place, so Add can call this for every result without disturbing
// the planned order.
void HttpSummary::Plan(const std::string& operation, const std::string& engine) {
  const auto pair = std::make_pair(operation, engine);
  if (std::find(pairs_.begin(), pairs_.end(), pair) == pairs_.end()) pairs_.push_back(pair);
}

void HttpSummary::Add(const CaseKey& key, const LoadResult& result) {
  std::vector<LoadResult>& runs = runs_[key];
  runs.push_back(result);
  // Starts as a copy of the newest result, so whatever the loop does not overwrite, such as the
  // request and error counts, is that of the latest run and not a median.
  LoadResult median = result;
  // Each figure gets its own median, so the p50 and p99 of one case may come from different
  // repetitions.
  for (double LoadResult::*figure :
       {&LoadResult::requests_per_second, &LoadResult::p50_us, &LoadResult::p90_us,
        &LoadResult::p99_us, &LoadResult::cpu_us_per_request,
        &LoadResult::sampled_cpu_us_per_request}) {
    median.*figure = MedianOf(runs, figure);
  }
  medians_[key] = median;
  // A case nobody planned still gets a row, after those already known.
  Plan(key.operation, key.engine);
}

// The pointer refers into `medians_`; a later Add for the same key changes the result it points
// to.
const LoadResult* HttpSummary::Find(const CaseKey& key) const {
  const auto found = medians_.find(key);
  return found == medians_.end() ? nullptr : &found->second;
}

// The set removes duplicates and sorts ascending, which gives the order of the table rows and of
// the ratios in PrintScaling.
std::vector<int> HttpSummary::ConnectionCounts() const {
  std::set<int> counts;
  for (const auto& [key, result] : medians_) counts.insert(key.connections);
  return {counts.begin(), counts.end()};
}

void HttpSummary::Print(std::ostream& out) const {
  if (medians_.empty()) return;
  PrintTable(out);
  PrintAddedLatency(out);
  PrintScaling(out);
  PrintCrowded(out);
}

void HttpSummary::PrintTable(std::ostream& out) const {
  out << "\n| operation | engine | connections | HTTP req/s | HTTP p50 | HTTP p90 | HTTP p99 "
         "| in-process req/s | in-process p50 | in-process p90 | in-process p99 |\n"
         "|---|---|---|---|---|---|---|---|---|---|---|\n";
  for (const auto& [operation, engine] : pairs_) {
    for (const int connections : ConnectionCounts()) {
      std::string line = "| " + operation + " | " + engine + " | " + std::to_string(connections);
      // Stays false when neither side ran at this connection count; the line built so far is then
      // dropped.
      bool any = false;
      for (const Side side : {Side::kHttp, Side::kInProcess}) {
        const LoadResult* result = Find({operation, engine, connections, side});
        any = any || result != nullptr;
        if (result == nullptr) {
          // Four dashes stand for the four figures of a side, keeping the columns aligned.
          // Healthz, which has no in-process side, is printed this way.
          line += " | - | - | - | -";
          continue;
        }
        line += " | " + Rate(result->requests_per_second) + " | " + Microseconds(result->p50_us) +
                " | " + Microseconds(result->p90_us) + " | " + Microseconds(result->p99_us);
      }
      if (any) out << line << " |\n";
    }
  }
}

// What HTTP adds to one point read when nothing else competes for the CPU,
// beyond the bare exchange itself (a Healthz on such a connection): the
// target is HTTP p50 <= Healthz p50 + in-process p50 + the allowance.
void HttpSummary::PrintAddedLatency(std::ostream& out) const {
  out << "\nGetDetail at 1 connection: HTTP p50 against the bare exchange (Healthz p50) + the "
         "in-process p50 + "
      << Microseconds(kAddedLatencyTarget) << ":\n";
  for (const auto& [operation, engine] : pairs_) {
    if (operation != "GetDetail") continue;
    const LoadResult* http = Find({operation, engine, 1, Side::kHttp});
    const LoadResult* local = Find({operation, engine, 1, Side::kInProcess});
    const LoadResult* bare = Find({"Healthz", engine, 1, Side::kHttp});
    if (http == nullptr || local == nullptr || bare == nullptr) continue;
    // With a bare exchange of 40 us and an in-process call of 100 us, the bound is 190 us. An HTTP
    // p50 of 180 us meets it, and the layer's own part is then 180 - 40 - 100 = 40 us.
    const double bound = bare->p50_us + local->p50_us + kAddedLatencyTarget;
    out << "  " << engine << ": " << Microseconds(http->p50_us) << " against "
        << Microseconds(bare->p50_us) << " + " << Microseconds(local->p50_us) << " + "
        << Microseconds(kAddedLatencyTarget) << " = " << Microseconds(bound) << "  "
        << Verdict(http->p50_us <= bound) << "; the layer's own part (token check, descriptor, "
        << "JSON): " << Microseconds(http->p50_us - bare->p50_us - local->p50_us) << '\n';
  }
}

// Throughput at 8 and 64 connections over that at 1, both sides; the
// target is the HTTP side's at 8. With the CPU a request takes at 1
// connection (client or component, and the server; a database server's
// own not counted), which bounds the throughput any number of connections
// can reach on this machine's cores.
void HttpSummary::PrintScaling(std::ostream& out) const {
  // hardware_concurrency may return 0 when the count is unknown; one core is then assumed.
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
  out << "\nThroughput at N connections / at 1 (HTTP target at 8: reads >= "
      << Format("%.1f", kScalingTarget) << "x, Create >= " << Format("%.1f", kWriteScalingShare)
      << " x the in-process figure); CPU per request at 1 connection, and the "
      << "throughput " << cores << " cores would allow at that cost:\n";
  for (const auto& [operation, engine] : pairs_) {
    for (const Side side : {Side::kHttp, Side::kInProcess}) {
      const LoadResult* one = Find({operation, engine, 1, side});
      // Without a positive rate at 1 connection there is nothing to divide by, so the whole line
      // is left out.
      if (one == nullptr || one->requests_per_second <= 0) continue;
      std::string line = "  " + operation + " " + engine + " " + SideName(side) + ":";
      for (const int connections : ConnectionCounts()) {
        const LoadResult* many = Find({operation, engine, connections, side});
        if (connections == 1 || many == nullptr) continue;
        const double ratio = many->requests_per_second / one->requests_per_second;
        line += "  " + std::to_string(connections) + "/1 = " + Format("%.2fx", ratio);
        if (connections == 8 && side == Side::kHttp)
          line += " " + ScalingVerdict(operation, engine, ratio);
      }
      const double cpu = one->cpu_us_per_request + one->sampled_cpu_us_per_request;
      line += "  CPU " + Microseconds(one->cpu_us_per_request);
      if (side == Side::kHttp) line += " + server " + Microseconds(one->sampled_cpu_us_per_request);
      // CPU is in microseconds per request, hence the 1e6: 8 cores at 200 us allow at most 40000
      // req/s.
      if (cpu > 0) line += " -> at most " + Rate(cores * 1e6 / cpu) + " req/s";
      out << line << '\n';
    }
  }
}

std::string HttpSummary::ScalingVerdict(const std::string& operation, const std::string& engine,
                                        double ratio) const {
  // Everything but Create, Healthz included, is held to the fixed read target.
  if (operation != "Create") return Verdict(ratio >= kScalingTarget);
  const LoadResult* one = Find({operation, engine, 1, Side::kInProcess});
  const LoadResult* eight = Find({operation, engine, 8, Side::kInProcess});
  if (one == nullptr || eight == nullptr || one->requests_per_second <= 0) return "-";
  // If in-process Create goes from 1000 to 2000 req/s, the target is 0.8 x 2 = 1.6x, and an HTTP
  // ratio of 1.5 misses it. Without both in-process runs the verdict is "-".
  const double target = kWriteScalingShare * eight->requests_per_second / one->requests_per_second;
  return std::string(Verdict(ratio >= target)) + " (target " + Format("%.2fx", target) + ")";
}

// Eight clients beside connections that hold the service's attention and
// give it nothing to do.
void HttpSummary::PrintCrowded(std::ostream& out) const {
  // The heading waits for the first pair that has both runs, so nothing is printed when no crowded
  // case ran.
  bool header = false;
  for (const auto& [operation, engine] : pairs_) {
    const LoadResult* alone = Find({operation, engine, 8, Side::kHttp});
    const LoadResult* crowded = Find({operation, engine, 8, Side::kHttpCrowded});
    if (alone == nullptr || crowded == nullptr || alone->requests_per_second <= 0) continue;
    if (!header) {
      out << "\nThroughput of 8 connections beside " << kCrowdIdle << " idle and " << kCrowdSlow
          << " slow ones / alone (target >= " << Format("%.1f", kCrowdedShare) << "x):\n";
      header = true;
    }
    const double share = crowded->requests_per_second / alone->requests_per_second;
    out << "  " << operation << " " << engine << ": " << Rate(crowded->requests_per_second) << " / "
        << Rate(alone->requests_per_second) << " = " << Format("%.2fx", share) << "  "
        << Verdict(share >= kCrowdedShare) << "; p99 " << Microseconds(crowded->p99_us)
        << " against " << Microseconds(alone->p99_us) << '\n';
  }
}

}  // namespace fa::bench
