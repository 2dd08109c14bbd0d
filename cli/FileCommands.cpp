/*
 * Declares export and import, settles the file format of each and hands the work to StatusExport
 * and StatusImport. The parser fills export_ and import_, and Validate then refuses an import
 * without a known format, which is why RunImport can dereference ImportFormat() untested. An
 * export needs no such check, since it falls back to CSV. Results go to the output stream and the
 * import's progress bar to the error stream, so redirected output holds no trace of the bar.
 */
#include "FileCommands.h"

#include <unistd.h>
#include <CLI/CLI.hpp>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <ostream>

#include "OutputFormat.h"
#include "ProgressBar.h"
#include "usecases/StatusExport.h"
#include "usecases/StatusImport.h"

namespace fa::cli {

void FileCommands::AddTo(CLI::App& app) {
  AddExport(app);
  AddImport(app);
}

void FileCommands::Validate() {
  // The parsed() test comes first because, when export was chosen, the import options were never
  // filled and must not be judged.
  if (import_command_->parsed() && !ImportFormat()) {
    throw CLI::ValidationError("FILE", "the extension does not tell csv or json: give --format");
  }
}

int FileCommands::Run(const GlobalOptions& global, std::ostream& out, std::ostream& err) const {
  // The app requires exactly one subcommand, so just one of these two runs.
  if (export_command_->parsed()) RunExport(global, out);
  if (import_command_->parsed()) RunImport(global, out, err);
  return kExitOk;
}

void FileCommands::AddExport(CLI::App& app) {
  export_command_ = AddCommand(
      app, "export",
      "Write every status, ordered by code, as CSV (UTF-8 with a byte order mark; codes as "
      "spreadsheet text formulas =\"01\" so that a spreadsheet keeps their zeros) or as a "
      "JSON array, with the columns FNumber, FName, FWhetherDepr, FLevel, FDetail, "
      "ParentNumber");
  export_command_
      ->add_option("--format", export_.format,
                   "csv or json (default: the extension of --output, else csv)")
      ->check(CLI::IsMember({"csv", "json"}, CLI::ignore_case));
  export_command_->add_option("--output", export_.output,
                              "The file to write, replaced only once the whole export is written "
                              "(default: standard output)");
}

void FileCommands::AddImport(CLI::App& app) {
  import_command_ = AddCommand(
      app, "import",
      "Create the statuses of a file written by export (or by hand: FNumber, FName and "
      "FWhetherDepr are read, other columns ignored), parents before children, each through "
      "the same checks as create, all in one transaction: the whole file or nothing. A code "
      "that exists is skipped. A bad row stops the import with the file's line and the "
      "reason");
  import_command_->add_option("FILE", import_.file, "The file to read")->required();
  import_command_
      ->add_option("--format", import_.format, "csv or json (default: from FILE's extension)")
      ->check(CLI::IsMember({"csv", "json"}, CLI::ignore_case));
  import_command_->add_flag("--dry-run", import_.dry_run,
                            "Run the whole import and roll it back: list what would be created, "
                            "skipped and renamed, and write nothing (the log included)");
  import_command_->add_flag("--update-names", import_.update_names,
                            "Rename a status whose code exists when the file names it otherwise, "
                            "instead of skipping it");
}

// --format, else the one the file's extension names, else CSV.
StatusFileFormat FileCommands::ExportFormat() const {
  // The parser has already limited the value to csv or json in any letter case, so the dereference
  // relies on ParseFormat knowing both words however they are written.
  if (export_.format) return *StatusFile::ParseFormat(*export_.format);
  if (export_.output) {
    // An extension that names no format does not stop an export as it does an import: the file is
    // then written as CSV.
    return StatusFile::FormatOfPath(*export_.output).value_or(StatusFileFormat::kCsv);
  }
  return StatusFileFormat::kCsv;
}

// --format, else the one the file's extension names; none when neither says.
std::optional<StatusFileFormat> FileCommands::ImportFormat() const {
  if (import_.format) return StatusFile::ParseFormat(*import_.format);
  return StatusFile::FormatOfPath(import_.file);
}

void FileCommands::RunExport(const GlobalOptions& global, std::ostream& out) const {
  const StatusFileFormat format = ExportFormat();
  // Here the statuses themselves go to the output stream, so no count is printed, not even with
  // --json: it would end up inside the exported data.
  if (!export_.output) {
    StatusExport::Write(global.dsn, format, out);
    return;
  }
  const std::size_t count = StatusExport::WriteFile(global.dsn, format, *export_.output);
  if (global.json) {
    out << nlohmann::ordered_json{{"exported", count}, {"output", *export_.output}}.dump() << '\n';
  } else {
    out << "Exported " << count << " statuses to " << *export_.output << ".\n";
  }
}

void FileCommands::RunImport(const GlobalOptions& global, std::ostream& out,
                             std::ostream& err) const {
  StatusImport::Options options;
  options.dry_run = import_.dry_run;
  options.update_names = import_.update_names;
  // Declared outside the block below so that the result outlives the progress bar.
  ImportOutcome outcome;
  {
    // Gone, and its line cleared, before anything else is printed.
    ProgressBar bar(err, ::isatty(STDERR_FILENO) == 1, "Importing");
    // The callback holds a reference to bar, while options lives longer than bar does. It must
    // therefore not be called once this block has ended.
    options.progress = [&](std::size_t done, std::size_t total) { bar.Update(done, total); };
    outcome = StatusImport::Run(global.dsn, import_.file, *ImportFormat(), options);
  }
  if (global.json) {
    out << OutputFormat::ImportToJson(outcome, import_.dry_run).dump() << '\n';
  } else {
    OutputFormat::WriteImport(outcome, import_.dry_run, out);
  }
}

}  // namespace fa::cli
