// The commands that change statuses one at a time: create, update and
// delete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "CommandGroup.h"

namespace fa::cli {

// Holds the parse results between AddTo and Run. CLI11 keeps references to the option fields, so
// copying or moving the object after AddTo would leave the parser writing to the old one.
class WriteCommands final : public CommandGroup {
 public:
  void AddTo(CLI::App& app) override;
  int Run(const GlobalOptions& global, std::ostream& out, std::ostream& err) const override;

 private:
  struct CreateOptions {
    std::string number;
    std::string name;
    // Used when --depr is not given.
    std::int32_t depreciates = 1;
  };

  struct UpdateOptions {
    std::int32_t id = 0;
    // Empty means the option was not given, so the property is left out of the change.
    std::optional<std::string> number;
    std::optional<std::string> name;
    std::optional<std::int32_t> depreciates;
    bool dry_run = false;
  };

  struct DeleteOptions {
    std::int32_t id = 0;
  };

  void AddCreate(CLI::App& app);
  void AddUpdate(CLI::App& app);
  void AddDelete(CLI::App& app);
  void RunCreate(const GlobalOptions& global, std::ostream& out) const;
  void RunUpdate(const GlobalOptions& global, std::ostream& out) const;
  void RunDelete(const GlobalOptions& global, std::ostream& out) const;

  // Set by AddTo and owned by the CLI::App; Run asks them which command was parsed.
  CLI::App* create_command_ = nullptr;
  CLI::App* update_command_ = nullptr;
  CLI::App* delete_command_ = nullptr;
  CreateOptions create_;
  UpdateOptions update_;
  DeleteOptions delete_;
};

}  // namespace fa::cli
