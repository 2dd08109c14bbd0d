// One line a request on a stream (standard error): time, client, user,
// method, route, status, duration and, for a failure of the service, its
// reason; as text or as one JSON object a line. Never a token, password or
// connection string: none of them is a field. What a client sent (the
// method) and what a driver said (the reason) cannot break a line: control
// characters are written escaped.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>

namespace fa {

struct AccessEntry {
  std::string client;                // the address the call is logged with
  std::optional<std::int32_t> user;  // the token's user, when one was accepted
  std::string method;
  std::string route;  // the route's pattern
  int status = 0;
  double seconds = 0;
  std::string reason;  // why the service failed (a 5xx), else empty
};

class AccessLog {
 public:
  enum class Format { kText, kJson };

  AccessLog(std::ostream& out, Format format) : out_(out), format_(format) {}

  // Writes the entry, stamped with the current UTC time; whole lines only,
  // whichever threads write at once.
  void Write(const AccessEntry& entry);

 private:
  std::mutex mutex_;
  std::ostream& out_;
  Format format_;
};

}  // namespace fa
