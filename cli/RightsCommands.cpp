/*
 * Shows, grants and revokes one user's rights, and whichever it does, ends by printing the rights
 * then held. The three subcommands share user_, and grant and revoke share rights_, which works
 * because exactly one subcommand is accepted per run. The rights travel as an integer mask: the
 * text is parsed into one, AccessRights returns the resulting one, and that is turned back into
 * names for printing.
 */
#include "RightsCommands.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include "admin/AccessRights.h"
#include "values/ComError.h"

namespace fa::cli {

namespace {

// Refuses, as a usage error, a RIGHTS text that names no right.
CLI::Validator RightsText() {
  // CLI11 calls this while parsing, so a bad name is refused before Run opens anything. The parsed
  // mask is dropped here, and Run parses the same text again.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        try {
          (void)AccessRights::ParseRights(text);
          // To CLI11 an empty string means the text is valid; anything else is the error message
          // it shows.
          return {};
        } catch (const ComError& error) {
          return error.Description();
        }
      },
      "RIGHTS");
}

}  // namespace

void RightsCommands::AddTo(CLI::App& app) {
  group_command_ = AddCommand(
      app, "rights",
      "Show and edit what a user may do with usage statuses (the rows of t_AccessRight that "
      "every call's access check reads, so an edit holds from the next call on). The rights: "
      "read (list and show), create, modify (update, repair), delete");
  // Exactly one subcommand: a bare \"rights\" is a usage error and never reaches Run.
  group_command_->require_subcommand(1);
  show_command_ =
      AddCommand(*group_command_, "show", "Print the rights a user holds, e.g. read,create");
  AddUser(*show_command_);
  grant_command_ =
      AddCommand(*group_command_, "grant",
                 "Give a user rights, keeping those held; prints the rights held afterwards");
  AddUser(*grant_command_);
  AddRights(*grant_command_);
  revoke_command_ = AddCommand(*group_command_, "revoke",
                               "Take rights from a user, keeping the others; prints the "
                               "rights held afterwards. A user left with none has no row "
                               "left");
  AddUser(*revoke_command_);
  AddRights(*revoke_command_);
}

int RightsCommands::Run(const GlobalOptions& global, std::ostream& out,
                        std::ostream& /*err*/) const {
  const AccessRights rights(global.dsn);
  // Set by whichever branch below runs; grant and revoke return the mask after their change, so no
  // second read is needed.
  std::int32_t held = 0;
  if (show_command_->parsed()) held = rights.Show(user_);
  if (grant_command_->parsed()) held = rights.Grant(user_, AccessRights::ParseRights(rights_));
  if (revoke_command_->parsed()) held = rights.Revoke(user_, AccessRights::ParseRights(rights_));
  const std::vector<std::string> names = AccessRights::RightNames(held);
  if (global.json) {
    out << nlohmann::ordered_json{{"user", user_}, {"rights", names}, {"mask", held}}.dump()
        << '\n';
    return kExitOk;
  }
  std::string line;
  // A comma goes before each name but the first: read and create give \"read,create\".
  for (const std::string& name : names) line += (line.empty() ? "" : ",") + name;
  // An empty line means a mask without rights. JSON shows the same case as an empty array.
  out << (line.empty() ? "(none)" : line) << '\n';
  return kExitOk;
}

void RightsCommands::AddUser(CLI::App& command) {
  command.add_option("USER", user_, "The user id")->required();
}

void RightsCommands::AddRights(CLI::App& command) {
  command
      .add_option("RIGHTS", rights_,
                  "Rights separated by commas, any letter case, e.g. \"read,create\" "
                  "(read, create, modify, delete)")
      ->required()
      ->check(RightsText());
}

}  // namespace fa::cli
