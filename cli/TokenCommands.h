// fastatus token add, list and revoke: the bearer tokens of the HTTP service.
#pragma once

#include <cstdint>
#include <string>

#include "CommandGroup.h"

namespace fa::cli {

class TokenCommands final : public CommandGroup {
 public:
  void AddTo(CLI::App& app) override;
  int Run(const GlobalOptions& global, std::ostream& out, std::ostream& err) const override;

 private:
  void RunAdd(const GlobalOptions& global, std::ostream& out, std::ostream& err) const;
  void RunList(const GlobalOptions& global, std::ostream& out) const;
  void RunRevoke(const GlobalOptions& global, std::ostream& out) const;

  CLI::App* group_command_ = nullptr;
  CLI::App* add_command_ = nullptr;
  CLI::App* list_command_ = nullptr;
  CLI::App* revoke_command_ = nullptr;
  std::int32_t user_ = 0;  // add: the user the token acts as
  std::string note_;       // add: what the token is for
  std::int32_t id_ = 0;    // revoke: the token's id
};

}  // namespace fa::cli
