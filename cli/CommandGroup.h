// A group of related subcommands, which declares them with their options and
// runs the one the arguments choose. Each group keeps what is parsed for it,
// so a command's options are read in one place only.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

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
  [[nodiscard]] bool Chosen() const;

  // Refuses, by throwing a CLI::ParseError, what the parser alone cannot
  // see, and derives what depends on it. Called once, after the parse, on
  // the chosen group only.
  virtual void Validate() {}

  // Runs the chosen subcommand and returns its exit status. Throws the
  // command's error for the caller to report.
  virtual int Run(const GlobalOptions& global, std::ostream& out, std::ostream& err) const = 0;

 protected:
  // Declares the subcommand `name` of `parent` (the program, or one of the
  // group's own commands) as the group's, so that choosing it chooses the
  // group. The parser owns the command; it lives as long as `parent`.
  CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& description);

 private:
  std::vector<const CLI::App*> commands_;
};

}  // namespace fa::cli
