/*
 * Runs callers in a closed loop, one to a thread, and turns their timings into rates and
 * percentiles. Run holds the threads at a latch until the callers are made, fixes the schedule,
 * then lets them go and reads CPU time at both ends of the measured window. Threads write to
 * separate records without a lock, and the records are merged once the threads are joined.
 */
#include "LoadRun.h"

#include <time.h>

#include <algorithm>
#include <exception>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace fa::bench {

namespace {

using Clock = std::chrono::steady_clock;

double OwnCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// CPU seconds of this process and of the sampled one.
struct CpuReading {
  double own = 0;
  double sampled = 0;
};

CpuReading ReadCpu(const LoadRun::CpuSampler& sampler) {
  return {OwnCpuSeconds(), sampler ? sampler() : 0.0};
}

// One thread's share of a run, written by that thread alone.
struct ThreadRecord {
  std::vector<std::int64_t> latencies_ns;
  std::int64_t errors = 0;
  std::string first_error;
  Clock::time_point last_answer{};
};

// When the run's phases end; set before any thread starts calling.
struct Schedule {
  Clock::time_point measure_from;
  Clock::time_point stop_at;
};

// The clock is checked between calls, not during one: a call begun just before stop_at runs to its
// end and still counts, which is why last_answer can fall after stop_at.
void CallUntilStop(const LoadRun::Call& call, const Schedule& schedule, ThreadRecord& record) {
  while (true) {
    const Clock::time_point begin = Clock::now();
    if (begin >= schedule.stop_at) return;
    try {
      call();
    } catch (const std::exception& error) {
      if (record.errors++ == 0) record.first_error = error.what();
      continue;
    }
    const Clock::time_point end = Clock::now();
    // A call begun in the warm-up is dropped even if it ends in the measured time, since part of
    // its latency belongs to the warm-up.
    if (begin < schedule.measure_from) continue;
    record.latencies_ns.push_back(
        std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count());
    record.last_answer = end;
  }
}

// The nearest-rank percentile of sorted values.
double Percentile(const std::vector<std::int64_t>& sorted, double fraction) {
  if (sorted.empty()) return 0;
  // The product is cut to a zero-based index: ten values at 0.90 give index 9, the largest. The
  // bound keeps the index inside the vector, and the division turns nanoseconds into microseconds.
  const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size()));
  return static_cast<double>(sorted[std::min(rank, sorted.size() - 1)]) / 1000.0;
}

LoadResult Summarise(const std::vector<ThreadRecord>& records, const Schedule& schedule,
                     const CpuReading& from, const CpuReading& to) {
  LoadResult result;
  std::vector<std::int64_t> all;
  // Starting here makes the time 0 when no request was answered, and the rate is then set to 0
  // instead of divided.
  Clock::time_point last = schedule.measure_from;
  for (const ThreadRecord& record : records) {
    all.insert(all.end(), record.latencies_ns.begin(), record.latencies_ns.end());
    result.errors += record.errors;
    if (result.first_error.empty()) result.first_error = record.first_error;
    last = std::max(last, record.last_answer);
  }
  std::sort(all.begin(), all.end());
  result.requests = static_cast<std::int64_t>(all.size());
  result.seconds = std::chrono::duration<double>(last - schedule.measure_from).count();
  result.requests_per_second =
      result.seconds > 0 ? static_cast<double>(result.requests) / result.seconds : 0;
  result.p50_us = Percentile(all, 0.50);
  result.p90_us = Percentile(all, 0.90);
  result.p99_us = Percentile(all, 0.99);
  if (result.requests > 0) {
    const auto requests = static_cast<double>(result.requests);
    // 2 CPU seconds over 10,000 requests come out as 200 microseconds per request.
    result.cpu_us_per_request = (to.own - from.own) * 1e6 / requests;
    result.sampled_cpu_us_per_request = (to.sampled - from.sampled) * 1e6 / requests;
  }
  return result;
}

}  // namespace

LoadRun::LoadRun(int threads, std::chrono::duration<double> warmup,
                 std::chrono::duration<double> measured)
    : threads_(threads), warmup_(warmup), measured_(measured) {}

LoadResult LoadRun::Run(const CallFactory& factory, const CpuSampler& sampler) const {
  std::vector<ThreadRecord> records(static_cast<std::size_t>(threads_));
  Schedule schedule;
  std::latch ready(threads_);
  std::latch go(1);
  std::mutex failure_mutex;
  std::exception_ptr failure;  // a caller that could not be made
  CpuReading from;
  CpuReading to;
  {
    // Leaving this block joins the threads, so records and failure are read below with no thread
    // still writing.
    std::vector<std::jthread> threads;
    for (int index = 0; index < threads_; ++index) {
      threads.emplace_back([&, index] {
        Call call;
        try {
          call = factory(index);
        } catch (...) {
          const std::lock_guard lock(failure_mutex);
          failure = std::current_exception();
        }
        // Counted down after a failed factory too; otherwise ready.wait() would block for good.
        ready.count_down();
        go.wait();
        if (call) CallUntilStop(call, schedule, records[static_cast<std::size_t>(index)]);
      });
    }
    ready.wait();
    // Every caller is made: the clock starts for all threads at once.
    schedule.measure_from = Clock::now() + std::chrono::duration_cast<Clock::duration>(warmup_);
    schedule.stop_at =
        schedule.measure_from + std::chrono::duration_cast<Clock::duration>(measured_);
    // Callers that were made then leave at their first look at the clock.
    if (failure) schedule.stop_at = Clock::now();
    // Releasing the latch also publishes the schedule: threads read it after go.wait(), so it must
    // be complete by now.
    go.count_down();
    std::this_thread::sleep_until(schedule.measure_from);
    from = ReadCpu(sampler);
    std::this_thread::sleep_until(schedule.stop_at);
    to = ReadCpu(sampler);
  }
  if (failure) std::rethrow_exception(failure);
  return Summarise(records, schedule, from, to);
}

}  // namespace fa::bench
