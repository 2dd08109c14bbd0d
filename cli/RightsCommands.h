// fastatus rights show, grant and revoke: what a user may do with usage
// statuses.
#pragma once

#include <cstdint>
#include <string>

#include "CommandGroup.h"

namespace fa::cli {

class RightsCommands final : public CommandGroup {
 public:
  void AddTo(CLI::App& app) override;
  // Prints the rights the user holds once the command is done.
  int Run(const GlobalOptions& global, std::ostream& out, std::ostream& err) const override;

 private:
  void AddUser(CLI::App& command);
  void AddRights(CLI::App& command);

  CLI::App* group_command_ = nullptr;
  CLI::App* show_command_ = nullptr;
  CLI::App* grant_command_ = nullptr;
  CLI::App* revoke_command_ = nullptr;
  std::int32_t user_ = 0;
  std::string rights_;  // grant and revoke: the rights' names, separated by commas
};

}  // namespace fa::cli
