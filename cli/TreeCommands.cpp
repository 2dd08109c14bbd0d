/*
 * Checks the status tree against its rules, and repairs what the codes alone can decide. Both
 * commands hand the work to a use case, print its result as JSON or text, and report through the
 * exit status whether problems are left. Standard output carries the report in both forms, so a
 * script can rely on the exit status without reading it.
 */
#include "TreeCommands.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include "OutputFormat.h"
#include "server/JsonValues.h"
#include "usecases/TreeCheck.h"
#include "usecases/TreeRepair.h"

namespace fa::cli {

void TreeCommands::AddTo(CLI::App& app) {
  check_command_ = AddCommand(
      app, "check",
      "List every row that breaks the tree's rules (parent id, level, leaf flag, short code, "
      "missing parent, duplicate code, cycle, malformed code); exits with 1 when there is any");
  repair_command_ = AddCommand(
      app, "repair",
      "Mend every parent id, level, leaf flag and short code that the codes decide, in one "
      "transaction, and list each change; a missing parent code, a duplicate or malformed code is "
      "left for a person and listed (exit status 1 when any is)");
  repair_command_->add_flag("--dry-run", repair_dry_run_,
                            "List what would be mended and write nothing (the log included)");
}

int TreeCommands::Run(const GlobalOptions& global, std::ostream& out, std::ostream& /*err*/) const {
  // Whatever is not check is taken as repair, which writes to the database. Run must therefore be
  // called only when one of these two commands was parsed.
  return check_command_->parsed() ? RunCheck(global, out) : RunRepair(global, out);
}

// The tree's findings; kExitError when there are any.
int TreeCommands::RunCheck(const GlobalOptions& global, std::ostream& out) const {
  const std::vector<TreeFinding> findings = TreeCheck::Run(global.dsn);
  if (global.json) {
    out << OutputFormat::FindingsToJson(findings).dump() << '\n';
  } else if (findings.empty()) {
    out << "The tree is sound.\n";
  } else {
    OutputFormat::WriteFindings(findings, out);
  }
  // The same status for both output forms: one finding is enough for kExitError.
  return findings.empty() ? kExitOk : kExitError;
}

// What was mended (or would be), then what needs a person; kExitError
// when anything does.
int TreeCommands::RunRepair(const GlobalOptions& global, std::ostream& out) const {
  // A dry run returns a result of the same form, so everything below serves both; only the heading
  // of the text output differs.
  const TreeRepairResult result = TreeRepair::Run(global.dsn, repair_dry_run_);
  if (global.json) {
    nlohmann::ordered_json json = JsonValues::ChangesToJson(result.changes);
    // FindingsToJson wraps its array in an object. Only the array is taken out, so that it sits
    // beside the changes and not one level deeper.
    json["findings"] = OutputFormat::FindingsToJson(result.remaining)["findings"];
    out << json.dump() << '\n';
    return result.remaining.empty() ? kExitOk : kExitError;
  }
  if (result.changes.empty()) {
    out << "Nothing to mend.\n";
  } else {
    out << (repair_dry_run_ ? "Would mend:\n" : "Mended:\n");
    OutputFormat::WriteColumnChanges(result.changes, out);
  }
  // Independent of the changes above: a run can mend some rows and still leave others, or find
  // nothing to mend and list only these.
  if (!result.remaining.empty()) {
    out << "Left for a person to decide:\n";
    OutputFormat::WriteFindings(result.remaining, out);
  }
  // Only what remains counts, not what was changed: three rows mended with nothing left gives
  // kExitOk, and so does a dry run that would mend them.
  return result.remaining.empty() ? kExitOk : kExitError;
}

}  // namespace fa::cli
