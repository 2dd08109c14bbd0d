// The side-by-side table printed after the benchmarks: each case over HTTP
// beside the same calls in process, with the two figures the HTTP layer is
// judged by. Repeated cases are reduced to the median of each figure.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "LoadRun.h"

namespace fa::bench {

enum class Side { kHttp, kInProcess };

const char* SideName(Side side);

// One benchmark case.
struct CaseKey {
  std::string operation;
  std::string engine;
  int connections = 0;
  Side side = Side::kHttp;

  auto operator<=>(const CaseKey&) const = default;
};

class HttpSummary {
 public:
  // Most the HTTP layer may add to a GetDetail at 1 connection, in µs.
  static constexpr double kAddedLatencyTarget = 50;
  // Least throughput at 8 connections, as a multiple of that at 1.
  static constexpr double kScalingTarget = 1.6;

  // Gives an (operation, engine) its place in the table: the order in
  // which cases run is shuffled.
  void Plan(const std::string& operation, const std::string& engine);
  void Add(const CaseKey& key, const LoadResult& result);
  void Print(std::ostream& out) const;

 private:
  // The median of the case's repetitions; none when it did not run.
  [[nodiscard]] const LoadResult* Find(const CaseKey& key) const;
  void PrintTable(std::ostream& out) const;
  void PrintAddedLatency(std::ostream& out) const;
  void PrintScaling(std::ostream& out) const;
  [[nodiscard]] std::vector<int> ConnectionCounts() const;

  std::map<CaseKey, std::vector<LoadResult>> runs_;
  std::map<CaseKey, LoadResult> medians_;  // kept up to date by Add
  std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace fa::bench
