/*
 * Adds, lists and revokes the bearer tokens of the HTTP service through a TokenStore opened on the
 * global DSN. Parsing fills user_, note_ and id_, and Run hands over to the function of the
 * subcommand that was given. Each prints either JSON or text meant for a person. A failure leaves
 * as an exception, so reaching the end of Run means success.
 */
#include "TokenCommands.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include "OutputFormat.h"
#include "admin/TokenStore.h"
#include "values/ComError.h"

namespace fa::cli {

void TokenCommands::AddTo(CLI::App& app) {
  group_command_ = AddCommand(
      app, "token",
      "Manage the bearer tokens of the HTTP service. The database keeps only a hash of each "
      "token: a token is shown once, when it is made, and never again");
  // Exactly one subcommand is accepted, so Run carries out a single action.
  group_command_->require_subcommand(1);
  add_command_ =
      AddCommand(*group_command_, "add",
                 "Make a token for a user and print it, this once (keep it now: it cannot be shown "
                 "again, only revoked and replaced). A request with it acts as that user, with the "
                 "user's rights");
  add_command_->add_option("--user", user_, "The user id the token acts as")->required();
  add_command_->add_option("--note", note_,
                           "What the token is for, shown by token list (at most 255 characters)");
  list_command_ =
      AddCommand(*group_command_, "list",
                 "List every token: id, user, creation time (UTC), revoked or not, note; never a "
                 "token itself");
  revoke_command_ = AddCommand(*group_command_, "revoke",
                               "Revoke a token for good; exits with 1 when there is no such token");
  // Only the number is taken, not the whole token: for a token that starts with fa_7_ the ID is 7.
  revoke_command_->add_option("ID", id_, "The token's id (the number in fa_<id>_...)")->required();
}

int TokenCommands::Run(const GlobalOptions& global, std::ostream& out, std::ostream& err) const {
  if (add_command_->parsed()) RunAdd(global, out, err);
  if (list_command_->parsed()) RunList(global, out);
  if (revoke_command_->parsed()) RunRevoke(global, out);
  return kExitOk;
}

void TokenCommands::RunAdd(const GlobalOptions& global, std::ostream& out,
                           std::ostream& err) const {
  // This result is the only place the token's text can be had from, so it must be printed in both
  // output forms.
  const NewToken token = TokenStore(global.dsn).Add(user_, note_);
  if (global.json) {
    out << nlohmann::ordered_json{{"id", token.id}, {"token", token.token}}.dump() << '\n';
    return;
  }
  // The token stands alone on standard output so that a script can capture it; the words for a
  // person go to standard error.
  out << token.token << '\n';
  err << "Token " << token.id << " for user " << user_ << ". It is shown this once: keep it now.\n";
}

void TokenCommands::RunList(const GlobalOptions& global, std::ostream& out) const {
  const std::vector<TokenInfo> tokens = TokenStore(global.dsn).List();
  if (global.json) {
    // Made an array explicitly, so that no tokens print as [] and not as null.
    auto list = nlohmann::ordered_json::array();
    for (const TokenInfo& token : tokens) {
      // Each list of pairs becomes an object, and ordered_json keeps the keys in the order written
      // here.
      list.push_back({{"id", token.id},
                      {"user_id", token.user_id},
                      {"note", token.note},
                      {"created", token.created},
                      {"revoked", token.revoked}});
    }
    out << list.dump() << '\n';
    return;
  }
  // WriteAligned takes the first row as the header, so without tokens the header is still printed.
  std::vector<std::vector<std::string>> cells = {
      {"id", "user", "created (UTC)", "revoked", "note"}};
  for (const TokenInfo& token : tokens) {
    cells.push_back({std::to_string(token.id), std::to_string(token.user_id), token.created,
                     token.revoked ? "yes" : "no", token.note});
  }
  OutputFormat::WriteAligned(cells, out);
}

void TokenCommands::RunRevoke(const GlobalOptions& global, std::ostream& out) const {
  // An unknown id is raised as an error before anything is printed, so neither output form can
  // report a token revoked that was not there.
  if (!TokenStore(global.dsn).Revoke(id_)) {
    throw ComError(kErrObjectNotFound, "fastatus", "No token has the id " + std::to_string(id_));
  }
  if (global.json) {
    out << nlohmann::ordered_json{{"id", id_}, {"revoked", true}}.dump() << '\n';
  } else {
    out << "Token " << id_ << " revoked.\n";
  }
}

}  // namespace fa::cli
