// fastatus info: what the database product can do, as the data source
// reports it.
#pragma once

#include <optional>
#include <string>

#include "CommandGroup.h"

namespace fa::cli {

class InfoCommand final : public CommandGroup {
 public:
  void AddTo(CLI::App& app) override;
  int Run(const GlobalOptions& global, std::ostream& out, std::ostream& err) const override;

 private:
  CLI::App* command_ = nullptr;
  std::optional<std::string> proc_;  // a stored procedure to ask about
};

}  // namespace fa::cli
