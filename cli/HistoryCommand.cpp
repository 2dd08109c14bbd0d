/*
 * Reads the status history through a filter made from the options and writes it as a table, as
 * JSON or as an export. The parser fills options_ with raw values, Validate turns them into
 * filter_ and csv_, and Run works from those results, so Validate has to come between the parse
 * and Run. The entries are read in full before the first one is written, and every output form is
 * made from that same list.
 */
#include "HistoryCommand.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include "OutputFormat.h"
#include "ProgressBar.h"
#include "server/JsonValues.h"
#include "usecases/HistoryCsv.h"
#include "usecases/ReplacementFile.h"
#include "usecases/StatusFile.h"

namespace fa::cli {

namespace {

constexpr const char* kTimeHelp =
    "ISO 8601, e.g. 2026-12-31 or 2026-12-31T17:30:00+08:00; without an offset, UTC";

// Text that is no time becomes a ValidationError that names the option, so it ends as a usage
// error before the database is asked for anything.
UtcTimestamp ParseTime(const std::string& option, const std::string& text) {
  const std::optional<UtcTimestamp> moment = UtcTimestamp::Parse(text);
  if (!moment) throw CLI::ValidationError(option, "'" + text + "' is no time: " + kTimeHelp);
  return *moment;
}

// The quotes tell text from other values: the text null prints as 'null' and a missing value as a
// bare null, the text 5 as '5' and the number 5 as 5.
std::string Quoted(const Variant& value) {
  if (value.IsEmptyOrNull()) return "null";
  return value.IsText() ? "'" + value.ToText() + "'" : value.ToText();
}

// What an entry changed, in words: "FName 'a' -> 'b'" for an update, the
// values themselves for a create or a delete.
std::string ChangeInWords(const HistoryEntry& entry) {
  // An entry with values on both sides is an update. Otherwise the side that is filled supplies
  // the values, so a delete shows what was removed.
  const bool update = !entry.before.empty() && !entry.after.empty();
  const auto& values = entry.after.empty() ? entry.before : entry.after;
  std::string words;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!words.empty()) words += ", ";
    // For an update the two sides are paired by position, so before must list the same columns as
    // after, in the same order. A create with two columns reads FNumber='01', FName='a'.
    words += values[i].first + (update ? " " + Quoted(entry.before[i].second) + " -> " : "=") +
             Quoted(values[i].second);
  }
  return words;
}

void WriteEntries(const std::vector<HistoryEntry>& entries, std::ostream& out) {
  if (entries.empty()) {
    out << "No history entries.\n";
    return;
  }
  std::vector<std::vector<std::string>> cells{
      {"change", "at", "user", "action", "FID", "FNumber", "what changed"}};
  for (const HistoryEntry& entry : entries) {
    // A dash stands for a change number or a user that the entry does not have.
    cells.push_back({entry.change ? std::to_string(*entry.change) : "-", entry.at,
                     entry.user ? std::to_string(*entry.user) : "-", entry.action,
                     std::to_string(entry.status_id), entry.number, ChangeInWords(entry)});
  }
  OutputFormat::WriteAligned(cells, out);
}

}  // namespace

void HistoryCommand::AddTo(CLI::App& app) {
  command_ = AddCommand(app, "history",
                        "Show who changed which status, when and from where, newest first; "
                        "history is kept for every change and never edited");
  auto* id = command_->add_option("--id", options_.id, "Only the status with this FID");
  auto* number = command_->add_option(
      "--number", options_.number,
      "Only the status that has this code now; if none has, the entries whose code before or "
      "after the change was this code");
  id->excludes(number);
  number->excludes(id);
  command_->add_option("--since", options_.since,
                       std::string("Entries at or after TIME: ") + kTimeHelp);
  command_->add_option("--until", options_.until, "Entries at or before TIME");
  command_->add_option("--user", options_.user, "Only the changes of this user id");
  // Zero is refused as well; leaving the option out is the way to ask for all entries.
  command_->add_option("--limit", options_.limit, "At most N entries (default: all)")
      ->check(CLI::PositiveNumber);
  command_->add_option("--format", options_.format,
                       "csv or json: write the entries in this format (default: a table, or the "
                       "extension of --output)");
  command_->add_option("--output", options_.output,
                       "Write to FILE, replaced only once the whole export is written");
}

void HistoryCommand::Validate() {
  filter_ = HistoryFilter{};
  filter_.status_id = options_.id;
  filter_.number = options_.number;
  if (options_.since) filter_.since = ParseTime("--since", *options_.since);
  if (options_.until) filter_.until = ParseTime("--until", *options_.until);
  filter_.user = options_.user;
  filter_.limit = options_.limit;
  std::optional<StatusFileFormat> format;
  // An explicit --format wins over the extension, so --format json with --output a.csv writes
  // JSON. AddTo declares no check on the allowed words, so an unknown format is refused here.
  if (options_.format) {
    format = StatusFile::ParseFormat(*options_.format);
    if (!format) throw CLI::ValidationError("--format", "csv or json, not " + *options_.format);
  } else if (options_.output) {
    format = StatusFile::FormatOfPath(*options_.output);
    if (!format) {
      throw CLI::ValidationError("--output",
                                 "the extension does not tell csv or json: give --format");
    }
  }
  // With neither option given, format is empty and equals no format, so csv_ becomes false. Run
  // does not reach Export in that case.
  csv_ = format == StatusFileFormat::kCsv;
}

int HistoryCommand::Run(const GlobalOptions& global, std::ostream& out, std::ostream& err) const {
  const std::vector<HistoryEntry> entries = StatusHistory::Read(global.dsn, filter_);
  // Tested before --json, so --json together with --output a.csv still writes CSV.
  if (options_.format || options_.output) {
    Export(entries, out, err);
  } else if (global.json) {
    out << JsonValues::HistoryToJson(entries).dump() << '\n';
  } else {
    WriteEntries(entries, out);
  }
  return kExitOk;
}

void HistoryCommand::Export(const std::vector<HistoryEntry>& entries, std::ostream& out,
                            std::ostream& err) const {
  const auto write = [&](std::ostream& to) {
    if (!csv_) {
      // Indented by two blanks, with characters beyond ASCII written as they are. Bytes that are
      // not valid UTF-8 are replaced rather than making dump throw, so one damaged text does not
      // end the export.
      to << JsonValues::HistoryToJson(entries).dump(2, ' ', false,
                                                    nlohmann::json::error_handler_t::replace)
         << '\n';
      return;
    }
    // The bar is shown just when the entries go to a file and standard error is a terminal;
    // otherwise it could mix with the rows on the screen or fill a log.
    ProgressBar bar(err, options_.output && ::isatty(STDERR_FILENO) == 1, "Exporting");
    HistoryCsv::Write(entries, to,
                      [&](std::size_t done, std::size_t total) { bar.Update(done, total); });
  };
  if (!options_.output) {
    write(out);
    return;
  }
  ReplacementFile file(*options_.output, "HistoryCommand");
  write(file.Stream());
  // Reached only after everything is written: an exception on the way skips both the commit and
  // the success message below.
  file.Commit();
  out << "Exported " << entries.size() << " history entries to " << *options_.output << ".\n";
}

}  // namespace fa::cli
