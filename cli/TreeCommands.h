// The commands that keep the code tree sound: check and repair.
#pragma once

#include "CommandGroup.h"

namespace fa::cli {

class TreeCommands final : public CommandGroup {
 public:
  void AddTo(CLI::App& app) override;
  // Exits with kExitError when the tree has findings left.
  int Run(const GlobalOptions& global, std::ostream& out, std::ostream& err) const override;

 private:
  int RunCheck(const GlobalOptions& global, std::ostream& out) const;
  int RunRepair(const GlobalOptions& global, std::ostream& out) const;

  CLI::App* check_command_ = nullptr;
  CLI::App* repair_command_ = nullptr;
  bool repair_dry_run_ = false;
};

}  // namespace fa::cli
