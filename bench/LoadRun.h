// A closed-loop load: N threads, each with a caller of its own (an HTTP
// client with its keep-alive connection, or the component called in
// process), each sending its next request when the last one is answered,
// for a fixed time after a warm-up. Every answered request's latency is
// kept, so percentiles are exact rather than estimated from buckets.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace fa::bench {

// What a run measured. Latencies in microseconds.
struct LoadResult {
  std::int64_t requests = 0;  // answered within the measured time
  std::int64_t errors = 0;    // raised, warm-up included
  double seconds = 0;         // the measured time, up to the last answer
  double requests_per_second = 0;
  double p50_us = 0;
  double p90_us = 0;
  double p99_us = 0;
  // CPU time per answered request over the measured time: of this process
  // (the client, or the component in process) and of what the sampler
  // given to Run measures (the server); what bounds throughput on a
  // machine of few cores.
  double cpu_us_per_request = 0;
  double sampled_cpu_us_per_request = 0;
  std::string first_error;
};

class LoadRun {
 public:
  // One request; raises to report a failure.
  using Call = std::function<void()>;
  // Makes thread `index`'s caller, on that thread, before the clock starts.
  using CallFactory = std::function<Call(int index)>;
  // CPU seconds another process has used so far.
  using CpuSampler = std::function<double()>;

  LoadRun(int threads, std::chrono::duration<double> warmup,
          std::chrono::duration<double> measured);

  [[nodiscard]] LoadResult Run(const CallFactory& factory, const CpuSampler& sampler = {}) const;

 private:
  int threads_;
  std::chrono::duration<double> warmup_;
  std::chrono::duration<double> measured_;
};

}  // namespace fa::bench
