// How `fastatus serve` runs: where it listens, which database it serves,
// and the limits it keeps.
#pragma once

#include <cstddef>
#include <string>

#include "server/AccessLog.h"
#include "server/HttpLimits.h"

namespace fa {

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port (the one taken is reported)
  // The server's own connection descriptor; every call's descriptor takes
  // its entries, with the caller's user, language and address in place.
  std::string dsn;
  int threads = 8;       // workers: the calls to the database run on these
  std::string tls_cert;  // both or neither: HTTPS with this certificate and key
  std::string tls_key;
  // The proxies of ours in front: the client is the address this many
  // hops from the right of X-Forwarded-For. 0: the connection's peer.
  int trust_proxy_hops = 0;
  AccessLog::Format log_format = AccessLog::Format::kText;
  HttpLimits limits;
  std::size_t max_connections = 1024;
  std::size_t max_connections_per_client = 128;
  // After SIGTERM, the time calls in flight have to finish.
  int stop_seconds = 10;
};

}  // namespace fa
