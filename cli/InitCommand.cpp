/*
 * Creates the tables and seed data, and the example tree on request, within one transaction scope,
 * and reports once the scope is marked complete.
 */
#include "InitCommand.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <ostream>

#include "SampleTree.h"
#include "ado/Connection.h"
#include "data/CParse.h"
#include "data/SchemaInstaller.h"
#include "runtime/TransactionScope.h"

namespace fa::cli {

void InitCommand::AddTo(CLI::App& app) {
  command_ = AddCommand(app, "init", "Create the tables and seed data where absent");
  command_->add_flag("--sample", sample_, "Also add an example tree to an empty table");
}

int InitCommand::Run(const GlobalOptions& global, std::ostream& out, std::ostream& /*err*/) const {
  TransactionScope scope;
  auto connection = Connection::Create();
  connection->Open(CParse::ConnectStringOf(global.dsn));
  SchemaInstaller::Install(*connection);
  // Comes after Install because the example rows need the tables to exist.
  const int added = sample_ ? SampleTree::AddIfEmpty(*connection) : 0;
  // An exception in any step above leaves the scope without this call.
  scope.Complete();
  // The JSON has sample_rows_added in either case, as 0 without --sample, while the text mentions
  // examples only when they were asked for.
  if (global.json) {
    out << nlohmann::ordered_json{{"initialized", true}, {"sample_rows_added", added}}.dump()
        << '\n';
  } else {
    out << "Database ready.";
    if (sample_) out << " Example statuses added: " << added << '.';
    out << '\n';
  }
  return kExitOk;
}

}  // namespace fa::cli
