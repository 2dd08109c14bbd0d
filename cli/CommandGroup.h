// A group of related subcommands, which declares them with their options and
// runs the one the arguments choose. Each group keeps what is parsed for it,
// so a command's options are read in one place only.
#pragma once

#include <iosfwd>

#include "ExitStatus.h"
#include "GlobalOptions.h"

namespace CLI {
class App;
}  // namespace CLI

namespace fa::cli {

class CommandGroup {
 public:
  CommandGroup() = default;
  virtual ~CommandGroup() = default;
  // The parser writes into the group's members, so it must stay in place.
  CommandGroup(const CommandGroup&) = delete;
  CommandGroup& operator=(const CommandGroup&) = delete;

  // Declares the group's subcommands and their options on `app`, parsed
  // into this group, which must outlive the parse.
  virtual void AddTo(CLI::App& app) = 0;

  // Whether the parsed arguments chose one of the group's subcommands.
  virtual bool Chosen() const = 0;

  // Refuses, by throwing a CLI::ParseError, what the parser alone cannot
  // see, and derives what depends on it. Called once, after the parse, on
  // the chosen group only.
  virtual void Validate() {}

  // Runs the chosen subcommand and returns its exit status. Throws the
  // command's error for the caller to report.
  virtual int Run(const GlobalOptions& global, std::ostream& out, std::ostream& err) const = 0;
};

}  // namespace fa::cli
