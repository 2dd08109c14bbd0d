// A request as the service's routes see it and the answer they give, apart
// from the HTTP library that reads and writes them: the routes run on the
// worker threads, the connections on the network thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fa {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;  // as sent: a token of the request line
  std::string path;    // the target before any "?", still percent-encoded
  std::string query;   // the target after the "?", still percent-encoded
  HttpFields headers;  // in the order sent
  std::string body;
  std::string peer;  // the address of the connection's other end
  bool tls = false;
  std::chrono::steady_clock::time_point received;

  // The values of every header named `name` (in any letter case), joined
  // by ", " as a list header's lines are; empty when there is none.
  [[nodiscard]] std::string Header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  HttpFields headers;
  bool close = false;  // the connection ends after this answer

  void SetHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
  }
};

}  // namespace fa
