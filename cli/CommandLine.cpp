#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <ostream>

#include "data/CParse.h"
#include "data/SchemaInstaller.h"
#include "platform/Connection.h"
#include "platform/Recordset.h"
#include "platform/TransactionScope.h"
#include "siblings/DefaultComponents.h"

namespace fa::cli {

namespace {

struct Options {
  std::string dsn;
  bool json = false;
};

std::shared_ptr<Connection> OpenDescriptor(const std::string& descriptor) {
  CParse parser;
  parser.ParseString(descriptor);
  auto connection = Connection::Create();
  connection->Open(parser.ConStr());
  return connection;
}

void RunInit(const Options& options, std::ostream& out) {
  TransactionScope scope;
  auto connection = OpenDescriptor(options.dsn);
  SchemaInstaller::Install(*connection);
  scope.Complete();
  if (options.json) {
    out << nlohmann::json{{"initialized", true}}.dump() << '\n';
  } else {
    out << "Database ready.\n";
  }
}

void RunList(const Options& options, std::ostream& out) {
  auto connection = OpenDescriptor(options.dsn);
  auto rows = Recordset::Create();
  rows->SetCursorLocation(3);
  rows->Open("SELECT FID, FNumber, FName FROM t_FAStatus WHERE FID <> 0 ORDER BY FNumber",
             connection);
  nlohmann::json list = nlohmann::json::array();
  for (; !rows->Eof(); rows->MoveNext()) {
    const auto fields = rows->GetFields();
    if (options.json) {
      nlohmann::json row;
      for (std::size_t i = 0; i < fields.Count(); ++i) {
        const Variant& value = fields.Item(i).Value();
        row[fields.Item(i).Name()] = value.IsNull() ? nlohmann::json() : nlohmann::json(value.ToText());
      }
      list.push_back(row);
    } else {
      out << std::setw(6) << fields.Item(std::size_t{0}).Value().ToText() << "  "
          << fields.Item(std::size_t{1}).Value().ToText() << "  "
          << fields.Item(std::size_t{2}).Value().ToText() << '\n';
    }
  }
  if (options.json) out << list.dump() << '\n';
}

void ReportError(const ComError& error, bool json, std::ostream& err) {
  if (json) {
    err << nlohmann::json{{"number", error.Number()},
                          {"source", error.Source()},
                          {"description", error.Description()}}
               .dump()
        << '\n';
  } else {
    err << "error " << error.Number() << " (" << error.Source() << "): " << error.Description()
        << '\n';
  }
}

}  // namespace

std::string CommandLine::DefaultDescriptor() {
  if (const char* from_environment = std::getenv("FASTATUS_DSN");
      from_environment != nullptr && *from_environment != '\0') {
    return from_environment;
  }
  return "ConnectString={Provider=SQLite;Data Source=fastatus.db};LANGUAGE=CHS;UserID=1;"
         "DBMS Name=SQLite;DBMS Version=3";
}

int CommandLine::Run(const std::vector<std::string>& args) {
  DefaultComponents::Register();
  Options options{DefaultDescriptor(), false};
  CLI::App app{"fastatus: the usage statuses of fixed assets, kept as a code tree"};
  app.name("fastatus");
  app.require_subcommand(1);
  app.add_option("--dsn", options.dsn,
                 "Connection descriptor, e.g. \"ConnectString={Provider=SQLite;Data "
                 "Source=fastatus.db};LANGUAGE=CHS;UserID=1\" (default: $FASTATUS_DSN, else "
                 "fastatus.db in the current folder)");
  app.add_flag("--json", options.json, "Machine-readable output");
  auto* init = app.add_subcommand("init", "Create the tables and seed data where absent");
  auto* list = app.add_subcommand("list", "List the usage statuses");

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    // Help requests print the help of the (sub)command asked about.
    return app.exit(error, out_, err_) == 0 ? kExitOk : kExitUsage;
  }
  try {
    if (*init) RunInit(options, out_);
    if (*list) RunList(options, out_);
    return kExitOk;
  } catch (const ComError& error) {
    ReportError(error, options.json, err_);
    return kExitError;
  } catch (const std::exception& error) {
    err_ << "error: " << error.what() << '\n';
    return kExitError;
  }
}

}  // namespace fa::cli
