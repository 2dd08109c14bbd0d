/*
 * Registers three subcommands that each change one status, and runs whichever was parsed. AddTo
 * binds every option to a field of this object; parsing then fills those fields and Run reads
 * them, so the calls need that order, on one object that stays in place. Create and update pass
 * their values on in a PropertyDictionary, while delete needs only the FID. Nothing is caught
 * here, so an exception from a write leaves through Run to its caller.
 */
#include "WriteCommands.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include "OutputFormat.h"
#include "server/JsonValues.h"
#include "status/StatusUpdate.h"
#include "usecases/ChangePreview.h"
#include "usecases/StatusEditor.h"

namespace fa::cli {

void WriteCommands::AddTo(CLI::App& app) {
  AddCreate(app);
  AddUpdate(app);
  AddDelete(app);
}

// REQUIRES: AddTo has run, since the command pointers are null until then. A failure shows as an
// exception, not as another return value.
int WriteCommands::Run(const GlobalOptions& global, std::ostream& out,
                       std::ostream& /*err*/) const {
  if (create_command_->parsed()) RunCreate(global, out);
  if (update_command_->parsed()) RunUpdate(global, out);
  if (delete_command_->parsed()) RunDelete(global, out);
  return kExitOk;
}

void WriteCommands::AddCreate(CLI::App& app) {
  create_command_ = AddCommand(app, "create", "Add a status; prints its new FID");
  create_command_
      ->add_option("CODE", create_.number,
                   "Its code: segments joined by \".\"; the parent (the code without its last "
                   "segment) must exist")
      ->required();
  create_command_->add_option("NAME", create_.name, "Its name")->required();
  // The help text copies the field's value at this moment, so the default it shows is the
  // initializer in CreateOptions.
  create_command_->add_option("--depr", create_.depreciates, "Depreciation flag")
      ->capture_default_str();
}

void WriteCommands::AddUpdate(CLI::App& app) {
  update_command_ =
      AddCommand(app, "update", "Rename a status or change its code (its whole subtree follows)");
  update_command_->add_option("ID", update_.id, "The status's FID")->required();
  // These three bind to optionals: an option left out stays empty, which RunUpdate can tell from a
  // given 0.
  update_command_->add_option("--number", update_.number, "Its new code");
  update_command_->add_option("--name", update_.name, "Its new name");
  update_command_->add_option("--depr", update_.depreciates, "Its new depreciation flag");
  update_command_->add_flag("--dry-run", update_.dry_run,
                            "Run the change and roll it back: list every row it would change, "
                            "before and after, and write nothing (the log included)");
}

void WriteCommands::AddDelete(CLI::App& app) {
  delete_command_ = AddCommand(app, "delete", "Remove a status that no card uses");
  delete_command_->add_option("ID", delete_.id, "The status's FID")->required();
}

// All three properties are set, the flag even when --depr is absent. For a new FID of 7 the output
// is 7, or {"id":7} with JSON.
void WriteCommands::RunCreate(const GlobalOptions& global, std::ostream& out) const {
  PropertyDictionary prop;
  prop.SetValue("FNumber", Variant(create_.number));
  prop.SetValue("FName", Variant(create_.name));
  prop.SetValue("FWhetherDepr", Variant(create_.depreciates));
  const std::int32_t id = StatusUpdate().Create(global.dsn, prop);
  if (global.json) {
    out << nlohmann::ordered_json{{"id", id}}.dump() << '\n';
  } else {
    out << id << '\n';
  }
}

void WriteCommands::RunUpdate(const GlobalOptions& global, std::ostream& out) const {
  // Without a code the stored one stays, read under the table's lock.
  PropertyDictionary prop;
  // Only given options enter the dictionary: "update 7 --name X" sets FName alone.
  if (update_.number) prop.SetValue("FNumber", Variant(*update_.number));
  if (update_.name) prop.SetValue("FName", Variant(*update_.name));
  if (update_.depreciates) prop.SetValue("FWhetherDepr", Variant(*update_.depreciates));
  if (update_.dry_run) {
    const std::vector<RowChange> changes = StatusEditor::Preview(global.dsn, update_.id, prop);
    if (global.json) {
      out << JsonValues::ChangesToJson(changes).dump() << '\n';
    } else {
      OutputFormat::WriteChanges(changes, out);
    }
    // Leaving here keeps a dry run from reaching Edit below.
    return;
  }
  StatusEditor::Edit(global.dsn, update_.id, prop);
  // Without JSON a successful update prints nothing.
  if (global.json) out << nlohmann::ordered_json{{"id", update_.id}}.dump() << '\n';
}

// The FID printed is the one given, and only once Delete has returned; text mode stays silent.
void WriteCommands::RunDelete(const GlobalOptions& global, std::ostream& out) const {
  StatusUpdate().Delete(global.dsn, delete_.id);
  if (global.json) out << nlohmann::ordered_json{{"id", delete_.id}}.dump() << '\n';
}

}  // namespace fa::cli
