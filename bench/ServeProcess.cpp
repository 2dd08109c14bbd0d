/*
 * Runs the server as a child process and learns its port from the first line the child prints,
 * read through a pipe on its standard output. Standard error goes to a log file whose name holds
 * the process id and the object's address, and its text joins the exception when no port comes.
 * The destructor ends the child before it closes the pipe and removes the log.
 */
#include "ServeProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace fa::bench {

ServeProcess::ServeProcess(const std::string& program, const std::string& descriptor)
    : log_path_(std::filesystem::temp_directory_path() /
                ("fastatus-bench-serve-" + std::to_string(::getpid()) + "-" +
                 std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".log")) {
  // Every client here, the crowd of idle and slow connections among them,
  // comes from the one loopback address.
  std::vector<std::string> args = {program,
                                   "--dsn",
                                   descriptor,
                                   "serve",
                                   "--listen",
                                   "127.0.0.1:0",
                                   "--max-connections-per-client",
                                   "1024"};
  // These pointers lead into the strings of args, which must stay unchanged until the spawn; the
  // null pointer marks the end of the list.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("cannot make a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_path_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  out_ = ::fdopen(out[0], "r");
  if (spawned != 0) {
    pid_ = 0;
    throw std::runtime_error("cannot start " + program);
  }
  // "listening on http://127.0.0.1:PORT"
  char line[256] = {};
  // The parent has closed its copy of the write end, so a child that exits without printing gives
  // end of file here instead of an endless wait.
  if (out_ != nullptr && std::fgets(line, sizeof line, out_) != nullptr) {
    const std::string text(line);
    // Takes what follows the last colon: a line ending in ":40123" gives 40123, and text that is
    // no number gives 0, which the check below rejects.
    port_ = std::atoi(text.substr(text.rfind(':') + 1).c_str());
  }
  if (port_ <= 0) {
    // A constructor that throws gets no destructor call, so the child has to be stopped here.
    const std::string log = Log();
    Stop();
    throw std::runtime_error("fastatus serve reported no port: " + log);
  }
}

ServeProcess::~ServeProcess() {
  Stop();
  if (out_ != nullptr) std::fclose(out_);
  std::error_code ignored;
  std::filesystem::remove(log_path_, ignored);
}

void ServeProcess::Stop() {
  // Process id 0 would make kill signal the benchmark's own process group.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = 0;
}

double ServeProcess::CpuSeconds() const {
  clockid_t clock{};
  timespec used{};
  if (clock_getcpuclockid(pid_, &clock) != 0 || clock_gettime(clock, &used) != 0) return 0;
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

std::string ServeProcess::Log() const {
  std::ifstream in(log_path_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace fa::bench
