// The fastatus command line: parses the arguments, runs one command and
// reports its result or its error.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "ExitStatus.h"

namespace fa::cli {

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
