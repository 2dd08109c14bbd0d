// The commands that read statuses: list and show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "CommandGroup.h"
#include "values/UtcTimestamp.h"

namespace fa::cli {

// Holds the parsed options between AddTo, Validate and Run, so one object has to serve all three.
class ReadCommands final : public CommandGroup {
 public:
  void AddTo(CLI::App& app) override;
  void Validate() override;
  int Run(const GlobalOptions& global, std::ostream& out, std::ostream& err) const override;

 private:
  // CLI11 writes into these fields by reference; the initial values are the defaults its help
  // shows.
  struct ListOptions {
    std::int32_t options = 0;
    std::int32_t parent = 0;
    std::int32_t include_parent = 1;
    std::string sort;
    std::int32_t cursor = 3;
    bool tree = false;
    std::optional<std::string> as_of;
  };

  // Optional, so that an ID of 0 differs from none given.
  struct ShowOptions {
    std::optional<std::int32_t> id;
    std::optional<std::string> number;
  };

  void AddList(CLI::App& app);
  void AddShow(CLI::App& app);
  void RunList(const GlobalOptions& global, std::ostream& out) const;
  void RunShow(const GlobalOptions& global, std::ostream& out) const;

  // Owned by the CLI11 app, which must outlive this object's use of them.
  CLI::App* list_command_ = nullptr;
  CLI::App* show_command_ = nullptr;
  ListOptions list_;
  std::optional<UtcTimestamp> as_of_;  // --as-of, read
  ShowOptions show_;
};

}  // namespace fa::cli
