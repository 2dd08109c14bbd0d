/*
 * Turns an argument list into the run of one command. The global options and every group are
 * declared on a single CLI11 app, the parse writes into them, and the chosen group is validated
 * and then run. What the parser or Validate refuses ends with the usage status, while errors from
 * the run itself are reported on the error stream with status 1. The groups and global options are
 * the targets of the parse, so they are created before it and kept until the run is over.
 */
#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <exception>
#include <memory>

#include "CommandGroup.h"
#include "ErrorReport.h"
#include "FileCommands.h"
#include "GlobalOptions.h"
#include "HistoryCommand.h"
#include "InfoCommand.h"
#include "InitCommand.h"
#include "ReadCommands.h"
#include "RightsCommands.h"
#include "ServeCommand.h"
#include "TokenCommands.h"
#include "TreeCommands.h"
#include "WriteCommands.h"
#include "components/DefaultComponents.h"
#include "values/ComError.h"

namespace fa::cli {

namespace {

using CommandGroups = std::vector<std::unique_ptr<CommandGroup>>;

// Every group, in the order `fastatus --help` lists their subcommands.
CommandGroups AllCommandGroups() {
  CommandGroups groups;
  groups.push_back(std::make_unique<InitCommand>());
  groups.push_back(std::make_unique<ReadCommands>());
  groups.push_back(std::make_unique<WriteCommands>());
  groups.push_back(std::make_unique<HistoryCommand>());
  groups.push_back(std::make_unique<TreeCommands>());
  groups.push_back(std::make_unique<InfoCommand>());
  groups.push_back(std::make_unique<ServeCommand>());
  groups.push_back(std::make_unique<FileCommands>());
  groups.push_back(std::make_unique<TokenCommands>());
  groups.push_back(std::make_unique<RightsCommands>());
  return groups;
}

// The group whose subcommand the parse chose; null when none was.
CommandGroup* ChosenGroup(const CommandGroups& groups) {
  for (const auto& group : groups) {
    if (group->Chosen()) return group.get();
  }
  return nullptr;
}

// A ComError is reported with its own number and source. Other standard exceptions carry neither,
// so they are wrapped with kErrFail and the source "fastatus", and both kinds come out in the same
// form.
int RunReportingErrors(const CommandGroup& group, const GlobalOptions& global, std::ostream& out,
                       std::ostream& err) {
  try {
    return group.Run(global, out, err);
  } catch (const ComError& error) {
    ErrorReport::Write(error, global.json, err);
  } catch (const std::exception& error) {
    ErrorReport::Write(ComError(kErrFail, "fastatus", error.what()), global.json, err);
  }
  return kExitError;
}

}  // namespace

std::string CommandLine::DefaultDescriptor() {
  // A variable that is set but empty counts as not set.
  if (const char* from_environment = std::getenv("FASTATUS_DSN");
      from_environment != nullptr && *from_environment != '\0') {
    return from_environment;
  }
  return "ConnectString={Provider=SQLite;Data Source=fastatus.db};LANGUAGE=CHS;UserID=1;"
         "DBMS Name=SQLite;DBMS Version=3";
}

int CommandLine::Run(const std::vector<std::string>& args) {
  DefaultComponents::Register();
  // The default goes in before the parse, so --dsn replaces it only when it is given.
  GlobalOptions global{DefaultDescriptor(), false};
  CLI::App app{"fastatus: the usage statuses of fixed assets, kept as a code tree."};
  app.name("fastatus");
  app.require_subcommand(1);
  // Lets --dsn and --json stand after the subcommand too: an option the subcommand does not know
  // is passed up to the app.
  app.fallthrough();
  global.AddTo(app);
  const CommandGroups groups = AllCommandGroups();
  for (const auto& group : groups) group->AddTo(app);

  CommandGroup* chosen = nullptr;
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
    chosen = ChosenGroup(groups);
    // Called inside the try because Validate also refuses by throwing a CLI::ParseError, which
    // must end as a usage error just like one from the parser.
    if (chosen != nullptr) chosen->Validate();
  } catch (const CLI::ParseError& error) {
    // Help requests print the help of the (sub)command asked about.
    return app.exit(error, out_, err_) == 0 ? kExitOk : kExitUsage;
  }
  return chosen == nullptr ? kExitOk : RunReportingErrors(*chosen, global, out_, err_);
}

}  // namespace fa::cli
