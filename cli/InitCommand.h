// fastatus init: the tables and seed data, and on request an example tree.
#pragma once

#include "CommandGroup.h"

namespace fa::cli {

class InitCommand final : public CommandGroup {
 public:
  void AddTo(CLI::App& app) override;
  int Run(const GlobalOptions& global, std::ostream& out, std::ostream& err) const override;

 private:
  CLI::App* command_ = nullptr;
  bool sample_ = false;
};

}  // namespace fa::cli
