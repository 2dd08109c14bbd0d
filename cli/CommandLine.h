// The fastatus command line: parses the arguments, runs one command and
// reports its result or its error.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace fa::cli {

// Exit statuses: 0 success, 1 a raised error, 2 a usage error.
inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

class CommandLine {
 public:
  CommandLine(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  // Runs the command that `args` (without the program name) asks for and
  // returns the exit status. Never throws.
  int Run(const std::vector<std::string>& args);

  // The descriptor used when --dsn is not given: FASTATUS_DSN, else the
  // embedded SQLite database fastatus.db in the current folder, language
  // CHS, user 1.
  static std::string DefaultDescriptor();

 private:
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace fa::cli
