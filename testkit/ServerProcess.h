// The real `fastatus serve` program as a client meets it, on a free
// loopback port: the tests call it over HTTP, and the benchmarks measure
// what a client of the deployed service meets, not a server object sharing
// their process and heap.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fa::testkit {

class ServerProcess {
 public:
  // Starts `program --dsn DESCRIPTOR serve --listen 127.0.0.1:0 OPTIONS...`
  // and reads the port from the program's first line of output; Port() is
  // 0 when there was none (Log() says why). Its standard error goes to a
  // log file that the destructor removes.
  ServerProcess(const std::string& program, const std::string& descriptor,
                const std::vector<std::string>& options = {});
  // Stops the program as Stop does.
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  [[nodiscard]] int Port() const { return port_; }
  // The memory the program holds now (its resident set), in bytes.
  [[nodiscard]] std::size_t ResidentBytes() const;
  // The CPU time the program has used so far, all its threads together.
  [[nodiscard]] double CpuSeconds() const;
  // Sends SIGTERM, as a service manager does, and returns the exit status:
  // -1 when it did not exit normally, or not within a minute (it is killed
  // then: a service that does not stop fails its test instead of hanging
  // it).
  int Stop();
  [[nodiscard]] std::string Log() const;

 private:
  std::filesystem::path log_path_;
  pid_t pid_ = 0;
  FILE* out_ = nullptr;
  int port_ = 0;
  int exit_status_ = -1;
};

}  // namespace fa::testkit
