/*
 * Declares the list and show commands, checks what CLI11 cannot check by itself, and prints the
 * rows or the record they read. Parsing writes the option values into list_ and show_; Validate
 * then turns the --as-of text into as_of_, and Run, which is const, only reads these. Validate
 * therefore has to come between parsing and Run: without it --as-of would be ignored and show
 * could reach an empty ID.
 */
#include "ReadCommands.h"

#include <CLI/CLI.hpp>
#include <ostream>

#include "OutputFormat.h"
#include "server/JsonValues.h"
#include "status/StatusInfo.h"
#include "usecases/StatusHistory.h"

namespace fa::cli {

void ReadCommands::AddTo(CLI::App& app) {
  AddList(app);
  AddShow(app);
}

void ReadCommands::Validate() {
  // Cleared first, so that a time from an earlier parse cannot outlive a command line without
  // --as-of.
  as_of_.reset();
  if (list_.as_of) {
    as_of_ = UtcTimestamp::Parse(*list_.as_of);
    if (!as_of_) {
      throw CLI::ValidationError("--as-of", "'" + *list_.as_of +
                                                "' is no time: ISO 8601, e.g. 2026-12-31 or "
                                                "2026-12-31T17:30:00+08:00");
    }
  }
  // AddShow forbids giving both, but that does not demand either one. RunShow dereferences the ID
  // whenever there is no code, so neither is refused here.
  if (show_command_->parsed() && !show_.id && !show_.number) {
    throw CLI::RequiredError("show needs an ID or --number CODE");
  }
}

int ReadCommands::Run(const GlobalOptions& global, std::ostream& out, std::ostream& /*err*/) const {
  if (list_command_->parsed()) RunList(global, out);
  if (show_command_->parsed()) RunShow(global, out);
  return kExitOk;
}

void ReadCommands::AddList(CLI::App& app) {
  list_command_ = AddCommand(app, "list", "List usage statuses (all, or one status's subtree)");
  list_command_
      ->add_option("--options", list_.options,
                   "0 or 1: FID, FNumber, FName; any other value: every column")
      ->capture_default_str();
  list_command_
      ->add_option("--parent", list_.parent,
                   "Only the descendants of the status with this FID (0: all)")
      ->capture_default_str();
  list_command_
      ->add_option("--include-parent", list_.include_parent,
                   "1 also lists the --parent status itself")
      ->capture_default_str();
  list_command_->add_option("--sort", list_.sort,
                            "Columns to order by, each with ASC or DESC, e.g. \"FName DESC\" "
                            "(default: FNumber)");
  list_command_
      ->add_option("--cursor", list_.cursor,
                   "3 reads every row at once, 2 fetches rows as they are printed")
      ->check(CLI::IsMember({2, 3}))
      ->capture_default_str();
  list_command_->add_flag("--tree", list_.tree, "Print an indented tree instead of a table");
  auto* as_of = list_command_->add_option(
      "--as-of", list_.as_of,
      "The table as it stood at TIME (ISO 8601, e.g. 2026-12-31T23:59:59+08:00; without an "
      "offset, UTC), every column, in code order, rebuilt from the history");
  // These shape the ordinary query, which --as-of replaces, so combining them is a usage error
  // instead of being silently ignored. get_option throws for an unknown name, so this loop must
  // follow the declarations above. --tree is absent because it changes only the printing and works
  // with both sources.
  for (const char* option : {"--options", "--parent", "--include-parent", "--sort", "--cursor"}) {
    as_of->excludes(list_command_->get_option(option));
  }
}

void ReadCommands::AddShow(CLI::App& app) {
  show_command_ = AddCommand(app, "show", "Show one status, by FID or by code");
  auto* id_option = show_command_->add_option("ID", show_.id, "The status's FID");
  auto* number_option =
      show_command_->add_option("--number", show_.number, "The status's code, matched exactly");
  id_option->excludes(number_option);
  number_option->excludes(id_option);
}

void ReadCommands::RunList(const GlobalOptions& global, std::ostream& out) const {
  // Both branches yield the same kind of recordset, so the printing below does not care whether
  // the rows are current or rebuilt.
  const auto rows = as_of_ ? StatusHistory::AsOf(global.dsn, *as_of_)
                           : StatusInfo().GetList(global.dsn, list_.options, list_.parent,
                                                  list_.sort, list_.include_parent, list_.cursor);
  // Tested before --tree, so JSON output wins when both are asked for.
  if (global.json) {
    out << JsonValues::RowsToJson(*rows).dump() << '\n';
  } else if (list_.tree) {
    OutputFormat::WriteTree(*rows, out);
  } else {
    OutputFormat::WriteTable(*rows, out);
  }
}

void ReadCommands::RunShow(const GlobalOptions& global, std::ostream& out) const {
  StatusInfo info;
  // A code takes precedence over an ID. The ID may be dereferenced without a test because Validate
  // has made sure that one of the two is set.
  const auto record = show_.number ? info.GetDetailByNumber(global.dsn, *show_.number)
                                   : info.GetDetail(global.dsn, *show_.id);
  if (global.json) {
    out << JsonValues::RecordToJson(*record).dump() << '\n';
  } else {
    OutputFormat::WriteRecord(*record, out);
  }
}

}  // namespace fa::cli
