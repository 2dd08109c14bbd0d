// The command that shows the status history: who changed what, when and
// from where, newest first, on the screen or into a file for an auditor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "CommandGroup.h"
#include "usecases/StatusHistory.h"

namespace fa::cli {

class HistoryCommand final : public CommandGroup {
 public:
  void AddTo(CLI::App& app) override;
  // Reads the times and the file format, refusing what is not one.
  void Validate() override;
  int Run(const GlobalOptions& global, std::ostream& out, std::ostream& err) const override;

 private:
  struct Options {
    std::optional<std::int32_t> id;
    std::optional<std::string> number;
    std::optional<std::string> since;
    std::optional<std::string> until;
    std::optional<std::int32_t> user;
    std::optional<std::int64_t> limit;
    std::optional<std::string> format;
    std::optional<std::string> output;
  };

  // Writes the entries as the chosen format, to the output file or `out`.
  void Export(const std::vector<HistoryEntry>& entries, std::ostream& out, std::ostream& err) const;

  CLI::App* command_ = nullptr;
  Options options_;
  HistoryFilter filter_;
  bool csv_ = false;
};

}  // namespace fa::cli
