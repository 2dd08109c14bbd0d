#include "server/StopSignals.h"

#include <pthread.h>

namespace fa {

namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> on_stop) : on_stop_(std::move(on_stop)) {
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, &previous_mask_);
  waiter_ = std::thread([this, set] {
    int signal_number = 0;
    sigwait(&set, &signal_number);
    if (!closing_) on_stop_();
  });
}

StopSignals::~StopSignals() {
  closing_ = true;
  // The waiter blocks SIGTERM like every thread here, so the signal sent to
  // it alone ends its sigwait and reaches nobody else.
  pthread_kill(waiter_.native_handle(), SIGTERM);
  waiter_.join();
  pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

}  // namespace fa
