/*
 * Asks the data source behind the descriptor for its facts and prints them as one JSON object or
 * as a "name: value" line each. Both forms come from the same ordered JSON, so a fact added to it
 * appears in both.
 */
#include "InfoCommand.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <ostream>

#include "data/CDataSource.h"
#include "server/JsonValues.h"

namespace fa::cli {

void InfoCommand::AddTo(CLI::App& app) {
  command_ = AddCommand(app, "info",
                        "Show what the database product can do, as the data source reports it");
  command_->add_option("--proc", proc_,
                       "Also tell whether the database offers this stored procedure");
}

int InfoCommand::Run(const GlobalOptions& global, std::ostream& out, std::ostream& /*err*/) const {
  const auto source = CDataSource::For(global.dsn);
  nlohmann::ordered_json facts = JsonValues::DataSourceFacts(*source);
  // Without --proc the key is left out, which differs from a false answer.
  if (proc_) facts["ProcSupported"] = source->ProcSupported(*proc_);
  if (global.json) {
    out << facts.dump() << '\n';
    return kExitOk;
  }
  for (const auto& [name, value] : facts.items()) {
    // A string is taken out of the JSON first because dump() would put quotes round it.
    out << name << ": " << (value.is_string() ? value.get<std::string>() : value.dump()) << '\n';
  }
  return kExitOk;
}

}  // namespace fa::cli
