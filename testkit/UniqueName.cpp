/*
 * Combines the process id, for other processes, with an atomic counter, for other threads.
 */
#include "UniqueName.h"

#include <unistd.h>

#include <atomic>

namespace fa::testkit {

std::string UniqueName(const std::string& prefix) {
  static std::atomic<int> counter{0};
  return prefix + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

}  // namespace fa::testkit
