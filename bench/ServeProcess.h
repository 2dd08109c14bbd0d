// The real `fastatus serve` program on a free loopback port, as it runs in
// production: the benchmark measures what a client of the deployed service
// meets, not a server object sharing the benchmark's process and heap.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fa::bench {

class ServeProcess {
 public:
  // Starts `program --dsn DESCRIPTOR serve --listen 127.0.0.1:0` and reads
  // the port from its first line. Raises std::runtime_error, with the
  // server's log, when it does not report one.
  ServeProcess(const std::string& program, const std::string& descriptor);
  // Stops the server with SIGTERM, as a service manager does.
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  [[nodiscard]] int Port() const { return port_; }
  // The CPU time the server has used so far, all its threads together.
  [[nodiscard]] double CpuSeconds() const;

 private:
  void Stop();
  [[nodiscard]] std::string Log() const;

  std::filesystem::path log_path_;  // the access log and any error
  pid_t pid_ = 0;
  FILE* out_ = nullptr;
  int port_ = 0;
};

}  // namespace fa::bench
