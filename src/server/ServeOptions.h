// How `fastatus serve` runs: where it listens, which database it serves,
// and the limits it keeps.
#pragma once

#include <cstddef>
#include <string>

#include "server/AccessLog.h"

namespace fa {

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port (the one taken is reported)
  // The server's own connection descriptor; every call's descriptor takes
  // its entries, with the caller's user, language and address in place.
  std::string dsn;
  int threads = 8;
  std::string tls_cert;  // both or neither: HTTPS with this certificate and key
  std::string tls_key;
  bool trust_proxy = false;  // take the client from X-Forwarded-For
  AccessLog::Format log_format = AccessLog::Format::kText;
  std::size_t max_body_bytes = 64 * 1024;
  int read_timeout_seconds = 5;
  int write_timeout_seconds = 5;
  int keep_alive_seconds = 5;
  int keep_alive_requests = 100;
};

}  // namespace fa
