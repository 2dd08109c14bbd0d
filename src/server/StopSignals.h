// Turns SIGTERM and SIGINT into a call on a thread of its own, so that a
// server can stop gracefully: the signals are blocked in the constructing
// thread (and every thread it starts afterwards) and taken by sigwait.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include <signal.h>

namespace fa {

class StopSignals {
 public:
  // Calls `on_stop` once, on the waiting thread, at the first SIGTERM or
  // SIGINT. REQUIRES: constructed before the threads that must not take the
  // signals are started.
  explicit StopSignals(std::function<void()> on_stop);
  // Ends the waiting thread (without calling `on_stop` when no signal came)
  // and restores the thread's signal mask.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  sigset_t previous_mask_{};
  std::atomic<bool> closing_{false};
  std::function<void()> on_stop_;
  std::thread waiter_;
};

}  // namespace fa
