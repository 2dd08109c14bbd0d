// What one connection of `fastatus serve` may take of the service: time
// and memory. No client can hold a worker, and none can hold the
// connection past these bounds.
#pragma once

#include <chrono>
#include <cstddef>

namespace fa {

struct HttpLimits {
  // The request line and headers, from the connection's start (the TLS
  // handshake included) or from the first byte of a later request.
  int head_seconds = 10;
  // A keep-alive connection waiting for its next request.
  int idle_seconds = 5;
  // The body may take head_seconds more, and one second for every
  // min_body_rate bytes of max_body_bytes.
  std::size_t max_body_bytes = 64 * 1024;
  std::size_t min_body_rate = 4 * 1024;
  // An answer the client does not read is dropped after this.
  int write_seconds = 10;
  // The request line and header fields together, and their number.
  std::size_t max_header_bytes = 16 * 1024;
  std::size_t max_headers = 100;
  // Requests on one connection before it is closed.
  int keep_alive_requests = 100;

  [[nodiscard]] std::chrono::seconds BodyTime() const {
    return std::chrono::seconds(head_seconds + static_cast<long>(max_body_bytes / min_body_rate));
  }
};

}  // namespace fa
