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

// kHttpCrowded: over HTTP while a crowd of idle and slow connections is
// held open (ConnectionCrowd).
enum class Side { kHttp, kInProcess, kHttpCrowded };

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
  // Most the HTTP layer may add to a GetDetail at 1 connection beyond the
  // bare exchange, in µs.
  static constexpr double kAddedLatencyTarget = 50;
  // Least throughput at 8 connections, as a multiple of that at 1: for
  // reads; for writes, which queue by design, this share of the same
  // multiple in process.
  static constexpr double kScalingTarget = 1.6;
  static constexpr double kWriteScalingShare = 0.8;
  // Least throughput of 8 clients beside the crowd, as a share of theirs
  // alone.
  static constexpr double kCrowdedShare = 0.8;
  static constexpr int kCrowdIdle = 256;
  static constexpr int kCrowdSlow = 32;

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
  void PrintCrowded(std::ostream& out) const;
  [[nodiscard]] std::vector<int> ConnectionCounts() const;
  // "met" or "MISSED" for the HTTP side's throughput at 8 connections over
  // that at 1.
  [[nodiscard]] std::string ScalingVerdict(const std::string& operation, const std::string& engine,
                                           double ratio) const;

  std::map<CaseKey, std::vector<LoadResult>> runs_;
  std::map<CaseKey, LoadResult> medians_;  // kept up to date by Add
  std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace fa::bench
