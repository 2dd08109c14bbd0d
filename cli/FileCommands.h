// The commands that move statuses to and from a file: export and import.
#pragma once

#include <optional>
#include <string>

#include "CommandGroup.h"
#include "usecases/StatusFile.h"

namespace fa::cli {

class FileCommands final : public CommandGroup {
 public:
  void AddTo(CLI::App& app) override;
  // Refuses an import whose format neither --format nor the file tells.
  void Validate() override;
  int Run(const GlobalOptions& global, std::ostream& out, std::ostream& err) const override;

 private:
  struct ExportOptions {
    std::optional<std::string> format;
    std::optional<std::string> output;
  };

  struct ImportOptions {
    std::string file;
    std::optional<std::string> format;
    bool dry_run = false;
    bool update_names = false;
  };

  void AddExport(CLI::App& app);
  void AddImport(CLI::App& app);
  StatusFileFormat ExportFormat() const;
  std::optional<StatusFileFormat> ImportFormat() const;
  void RunExport(const GlobalOptions& global, std::ostream& out) const;
  void RunImport(const GlobalOptions& global, std::ostream& out, std::ostream& err) const;

  CLI::App* export_command_ = nullptr;
  CLI::App* import_command_ = nullptr;
  ExportOptions export_;
  ImportOptions import_;
};

}  // namespace fa::cli
