// The real `fastatus serve` program as a client meets it, for the tests
// that call it over HTTP.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fa::test {

// The program serving `descriptor` on a free loopback port, stopped
// (SIGTERM) when the object goes. Its standard error goes to a log file
// that Log() reads and the destructor removes.
class ServerProcess {
 public:
  // `options` follow `serve --listen 127.0.0.1:0`. The port is read from
  // the program's first line of output; Port() is 0 when there was none.
  ServerProcess(const std::string& descriptor, const std::vector<std::string>& options);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  [[nodiscard]] int Port() const { return port_; }
  // The memory the program holds now (its resident set), in bytes.
  [[nodiscard]] std::size_t ResidentBytes() const;
  // Sends SIGTERM and returns the exit status: -1 when it did not exit
  // normally, or not within a minute (it is killed then).
  int Stop();
  [[nodiscard]] std::string Log() const;

 private:
  std::filesystem::path log_path_;
  pid_t pid_ = 0;
  FILE* out_ = nullptr;
  int port_ = 0;
  int exit_status_ = -1;
};

}  // namespace fa::test
