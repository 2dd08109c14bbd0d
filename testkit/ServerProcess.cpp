/*
 * Runs the server program as a child process and watches it from outside. The constructor spawns
 * it with standard output on a pipe and standard error in a log file, then blocks until the first
 * output line gives the port. Memory and CPU time are read from the system by process id, so they
 * are to be asked for before Stop, which reaps the child and clears that id.
 */
#include "ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "UniqueName.h"

extern char** environ;

namespace fa::testkit {

ServerProcess::ServerProcess(const std::string& program, const std::string& descriptor,
                             const std::vector<std::string>& options)
    : log_path_(std::filesystem::temp_directory_path() / (UniqueName("fastatus-serve-") + ".log")) {
  std::vector<std::string> args = {program, "--dsn",    descriptor,
                                   "serve", "--listen", "127.0.0.1:0"};
  args.insert(args.end(), options.begin(), options.end());
  // The pointers refer into the strings of args, which must neither change nor go away before the
  // spawn. The closing null ends the list.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_path_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child now holds the only write end, so a program that exits without printing ends the read
  // below instead of blocking it forever.
  close(out[1]);
  out_ = fdopen(out[0], "r");
  if (spawned != 0) pid_ = 0;
  char line[256] = {};
  // "listening on http://127.0.0.1:PORT"
  if (pid_ > 0 && out_ != nullptr && std::fgets(line, sizeof line, out_) != nullptr) {
    const std::string text(line);
    port_ = std::atoi(text.substr(text.rfind(':') + 1).c_str());
  }
}

ServerProcess::~ServerProcess() {
  // The program stops before its output pipe closes, so it never writes to a pipe without a
  // reader.
  Stop();
  if (out_ != nullptr) std::fclose(out_);
  std::error_code ignored;
  std::filesystem::remove(log_path_, ignored);
}

int ServerProcess::Stop() {
  // A second call, such as the destructor's after a test's own, returns the remembered status and
  // signals nothing.
  if (pid_ <= 0) return exit_status_;
  kill(pid_, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = 0;
      return exit_status_ = -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Once reaped, the id may go to another process, so it is forgotten here.
  pid_ = 0;
  exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return exit_status_;
}

std::size_t ServerProcess::ResidentBytes() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;  // kB
  }
  return 0;
}

double ServerProcess::CpuSeconds() const {
  clockid_t clock{};
  timespec used{};
  if (clock_getcpuclockid(pid_, &clock) != 0 || clock_gettime(clock, &used) != 0) return 0;
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

std::string ServerProcess::Log() const {
  std::ifstream in(log_path_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace fa::testkit
