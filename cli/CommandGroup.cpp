/*
 * Remembers each subcommand declared through AddCommand, so that once CLI11 has parsed the
 * arguments, Chosen can tell from the commands' own parsed state whether this group was picked.
 */
#include "CommandGroup.h"

#include <CLI/CLI.hpp>
#include <algorithm>

namespace fa::cli {

bool CommandGroup::Chosen() const {
  return std::any_of(commands_.begin(), commands_.end(),
                     [](const CLI::App* command) { return command->parsed(); });
}

CLI::App* CommandGroup::AddCommand(CLI::App& parent, const std::string& name,
                                   const std::string& description) {
  CLI::App* command = parent.add_subcommand(name, description);
  commands_.push_back(command);
  return command;
}

}  // namespace fa::cli
