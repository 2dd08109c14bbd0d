#include "CommandLine.h"

#include <unistd.h>
#include <CLI/CLI.hpp>
#include <array>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "CommandGroup.h"
#include "ErrorReport.h"
#include "GlobalOptions.h"
#include "InfoCommand.h"
#include "InitCommand.h"
#include "OutputFormat.h"
#include "ProgressBar.h"
#include "ReadCommands.h"
#include "TreeCommands.h"
#include "WriteCommands.h"
#include "admin/AccessRights.h"
#include "admin/TokenStore.h"
#include "components/DefaultComponents.h"
#include "server/StatusServer.h"
#include "usecases/StatusExport.h"
#include "usecases/StatusImport.h"

namespace fa::cli {

namespace {

struct ExportOptions {
  std::optional<std::string> format;
  std::optional<std::string> output;
};

struct ImportOptions {
  std::string file;
  std::optional<std::string> format;
  bool dry_run = false;
  bool update_names = false;
};

struct TokenOptions {
  std::int32_t user = 0;
  std::string note;
  std::int32_t id = 0;
};

struct TokenCommands {
  CLI::App* group;
  CLI::App* add;
  CLI::App* list;
  CLI::App* revoke;
};

struct RightsOptions {
  std::int32_t user = 0;
  std::string rights;
};

struct RightsCommands {
  CLI::App* group;
  CLI::App* show;
  CLI::App* grant;
  CLI::App* revoke;
};

// --format, else the one the file's extension names, else CSV.
StatusFileFormat ExportFormat(const ExportOptions& options) {
  if (options.format) return *StatusFile::ParseFormat(*options.format);
  if (options.output) {
    return StatusFile::FormatOfPath(*options.output).value_or(StatusFileFormat::kCsv);
  }
  return StatusFileFormat::kCsv;
}

// --format, else the one the file's extension names; none when neither says.
std::optional<StatusFileFormat> ImportFormat(const ImportOptions& options) {
  if (options.format) return StatusFile::ParseFormat(*options.format);
  return StatusFile::FormatOfPath(options.file);
}

CLI::App* AddExportCommand(CLI::App& app, ExportOptions& options) {
  auto* command = app.add_subcommand(
      "export",
      "Write every status, ordered by code, as CSV (UTF-8 with a byte order mark; codes as "
      "spreadsheet text formulas =\"01\" so that a spreadsheet keeps their zeros) or as a "
      "JSON array, with the columns FNumber, FName, FWhetherDepr, FLevel, FDetail, "
      "ParentNumber");
  command
      ->add_option("--format", options.format,
                   "csv or json (default: the extension of --output, else csv)")
      ->check(CLI::IsMember({"csv", "json"}, CLI::ignore_case));
  command->add_option("--output", options.output,
                      "The file to write, replaced only once the whole export is written "
                      "(default: standard output)");
  return command;
}

CLI::App* AddImportCommand(CLI::App& app, ImportOptions& options) {
  auto* command = app.add_subcommand(
      "import",
      "Create the statuses of a file written by export (or by hand: FNumber, FName and "
      "FWhetherDepr are read, other columns ignored), parents before children, each through "
      "the same checks as create, all in one transaction: the whole file or nothing. A code "
      "that exists is skipped. A bad row stops the import with the file's line and the "
      "reason");
  command->add_option("FILE", options.file, "The file to read")->required();
  command->add_option("--format", options.format, "csv or json (default: from FILE's extension)")
      ->check(CLI::IsMember({"csv", "json"}, CLI::ignore_case));
  command->add_flag("--dry-run", options.dry_run,
                    "Run the whole import and roll it back: list what would be created, skipped "
                    "and renamed, and write nothing (the log included)");
  command->add_flag("--update-names", options.update_names,
                    "Rename a status whose code exists when the file names it otherwise, "
                    "instead of skipping it");
  return command;
}

void RunExport(const GlobalOptions& global, const ExportOptions& options, std::ostream& out) {
  const StatusFileFormat format = ExportFormat(options);
  if (!options.output) {
    StatusExport::Write(global.dsn, format, out);
    return;
  }
  const std::size_t count = StatusExport::WriteFile(global.dsn, format, *options.output);
  if (global.json) {
    out << nlohmann::ordered_json{{"exported", count}, {"output", *options.output}}.dump() << '\n';
  } else {
    out << "Exported " << count << " statuses to " << *options.output << ".\n";
  }
}

void RunImport(const GlobalOptions& global, const ImportOptions& options, std::ostream& out,
               std::ostream& err) {
  StatusImport::Options import_options;
  import_options.dry_run = options.dry_run;
  import_options.update_names = options.update_names;
  ImportOutcome outcome;
  {
    // Gone, and its line cleared, before anything else is printed.
    ProgressBar bar(err, ::isatty(STDERR_FILENO) == 1, "Importing");
    import_options.progress = [&](std::size_t done, std::size_t total) { bar.Update(done, total); };
    outcome = StatusImport::Run(global.dsn, options.file, *ImportFormat(options), import_options);
  }
  if (global.json) {
    out << OutputFormat::ImportToJson(outcome, options.dry_run).dump() << '\n';
  } else {
    OutputFormat::WriteImport(outcome, options.dry_run, out);
  }
}

TokenCommands AddTokenCommand(CLI::App& app, TokenOptions& options) {
  auto* group = app.add_subcommand(
      "token",
      "Manage the bearer tokens of the HTTP service. The database keeps only a hash of each "
      "token: a token is shown once, when it is made, and never again");
  group->require_subcommand(1);
  auto* add = group->add_subcommand(
      "add",
      "Make a token for a user and print it, this once (keep it now: it cannot be shown "
      "again, only revoked and replaced). A request with it acts as that user, with the "
      "user's rights");
  add->add_option("--user", options.user, "The user id the token acts as")->required();
  add->add_option("--note", options.note,
                  "What the token is for, shown by token list (at most 255 characters)");
  auto* list = group->add_subcommand(
      "list",
      "List every token: id, user, creation time (UTC), revoked or not, note; never a "
      "token itself");
  auto* revoke = group->add_subcommand(
      "revoke", "Revoke a token for good; exits with 1 when there is no such token");
  revoke->add_option("ID", options.id, "The token's id (the number in fa_<id>_...)")->required();
  return {group, add, list, revoke};
}

void RunTokenAdd(const GlobalOptions& global, const TokenOptions& options, std::ostream& out,
                 std::ostream& err) {
  const NewToken token = TokenStore(global.dsn).Add(options.user, options.note);
  if (global.json) {
    out << nlohmann::ordered_json{{"id", token.id}, {"token", token.token}}.dump() << '\n';
    return;
  }
  out << token.token << '\n';
  err << "Token " << token.id << " for user " << options.user
      << ". It is shown this once: keep it now.\n";
}

void RunTokenList(const GlobalOptions& global, std::ostream& out) {
  const std::vector<TokenInfo> tokens = TokenStore(global.dsn).List();
  if (global.json) {
    auto list = nlohmann::ordered_json::array();
    for (const TokenInfo& token : tokens) {
      list.push_back({{"id", token.id},
                      {"user_id", token.user_id},
                      {"note", token.note},
                      {"created", token.created},
                      {"revoked", token.revoked}});
    }
    out << list.dump() << '\n';
    return;
  }
  std::vector<std::vector<std::string>> cells = {
      {"id", "user", "created (UTC)", "revoked", "note"}};
  for (const TokenInfo& token : tokens) {
    cells.push_back({std::to_string(token.id), std::to_string(token.user_id), token.created,
                     token.revoked ? "yes" : "no", token.note});
  }
  OutputFormat::WriteAligned(cells, out);
}

void RunTokenRevoke(const GlobalOptions& global, const TokenOptions& options, std::ostream& out) {
  if (!TokenStore(global.dsn).Revoke(options.id)) {
    throw ComError(kErrObjectNotFound, "fastatus",
                   "No token has the id " + std::to_string(options.id));
  }
  if (global.json) {
    out << nlohmann::ordered_json{{"id", options.id}, {"revoked", true}}.dump() << '\n';
  } else {
    out << "Token " << options.id << " revoked.\n";
  }
}

void RunToken(const GlobalOptions& global, const TokenOptions& options,
              const TokenCommands& commands, std::ostream& out, std::ostream& err) {
  if (*commands.add) RunTokenAdd(global, options, out, err);
  if (*commands.list) RunTokenList(global, out);
  if (*commands.revoke) RunTokenRevoke(global, options, out);
}

// Refuses, as a usage error, a RIGHTS text that names no right.
CLI::Validator RightsText() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        try {
          (void)AccessRights::ParseRights(text);
          return {};
        } catch (const ComError& error) {
          return error.Description();
        }
      },
      "RIGHTS");
}

RightsCommands AddRightsCommand(CLI::App& app, RightsOptions& options) {
  auto* group = app.add_subcommand(
      "rights",
      "Show and edit what a user may do with usage statuses (the rows of t_AccessRight that "
      "every call's access check reads, so an edit holds from the next call on). The rights: "
      "read (list and show), create, modify (update, repair), delete");
  group->require_subcommand(1);
  const auto add_user = [&](CLI::App* command) {
    command->add_option("USER", options.user, "The user id")->required();
  };
  const auto add_rights = [&](CLI::App* command) {
    command
        ->add_option("RIGHTS", options.rights,
                     "Rights separated by commas, any letter case, e.g. \"read,create\" "
                     "(read, create, modify, delete)")
        ->required()
        ->check(RightsText());
  };
  auto* show = group->add_subcommand("show", "Print the rights a user holds, e.g. read,create");
  add_user(show);
  auto* grant = group->add_subcommand(
      "grant", "Give a user rights, keeping those held; prints the rights held afterwards");
  add_user(grant);
  add_rights(grant);
  auto* revoke =
      group->add_subcommand("revoke",
                            "Take rights from a user, keeping the others; prints the rights held "
                            "afterwards. A user left with none has no row left");
  add_user(revoke);
  add_rights(revoke);
  return {group, show, grant, revoke};
}

void RunRights(const GlobalOptions& global, const RightsOptions& options,
               const RightsCommands& commands, std::ostream& out) {
  const AccessRights rights(global.dsn);
  std::int32_t held = 0;
  if (*commands.show) held = rights.Show(options.user);
  if (*commands.grant) held = rights.Grant(options.user, AccessRights::ParseRights(options.rights));
  if (*commands.revoke) {
    held = rights.Revoke(options.user, AccessRights::ParseRights(options.rights));
  }
  const std::vector<std::string> names = AccessRights::RightNames(held);
  if (global.json) {
    out << nlohmann::ordered_json{{"user", options.user}, {"rights", names}, {"mask", held}}.dump()
        << '\n';
    return;
  }
  std::string line;
  for (const std::string& name : names) line += (line.empty() ? "" : ",") + name;
  out << (line.empty() ? "(none)" : line) << '\n';
}

struct ServeCommandOptions {
  std::string listen = "127.0.0.1:8080";
  ServeOptions server;
  std::string log_format = "text";
};

// The limits no client may pass: sizes, deadlines and connection caps.
void AddLimitOptions(CLI::App& command, ServeOptions& server) {
  HttpLimits& limits = server.limits;
  const auto seconds = CLI::Range(1, 3600);
  command.add_option("--max-body", limits.max_body_bytes, "Largest request body, in bytes")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 30))
      ->capture_default_str();
  command
      .add_option("--max-header-bytes", limits.max_header_bytes,
                  "Largest request line and header fields together, in bytes")
      ->check(CLI::Range(std::size_t{1024}, std::size_t{1} << 20))
      ->capture_default_str();
  command.add_option("--max-headers", limits.max_headers, "Most header fields in a request")
      ->check(CLI::Range(std::size_t{1}, std::size_t{10000}))
      ->capture_default_str();
  command
      .add_option("--head-timeout", limits.head_seconds,
                  "Seconds for a request's line and headers to arrive")
      ->check(seconds)
      ->capture_default_str();
  command
      .add_option("--min-body-rate", limits.min_body_rate,
                  "Bytes a second a body must come at: it may take --head-timeout more, and a "
                  "second for each of these in --max-body")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 30))
      ->capture_default_str();
  command
      .add_option("--idle-timeout", limits.idle_seconds,
                  "Seconds a kept-alive connection may wait for its next request")
      ->check(seconds)
      ->capture_default_str();
  command
      .add_option("--write-timeout", limits.write_seconds,
                  "Seconds for the client to take an answer before it is dropped")
      ->check(seconds)
      ->capture_default_str();
  command
      .add_option("--keep-alive-requests", limits.keep_alive_requests,
                  "Requests on one connection before it is closed")
      ->check(CLI::Range(1, 1000000))
      ->capture_default_str();
  command.add_option("--max-connections", server.max_connections, "Open connections in all")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}))
      ->capture_default_str();
  command
      .add_option("--max-connections-per-client", server.max_connections_per_client,
                  "Open connections from one client address")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}))
      ->capture_default_str();
  command
      .add_option("--stop-timeout", server.stop_seconds,
                  "Seconds calls in flight have to finish after SIGTERM before they are ended")
      ->check(CLI::Range(0, 3600))
      ->capture_default_str();
}

CLI::App* AddServeCommand(CLI::App& app, ServeCommandOptions& options) {
  auto* command = app.add_subcommand(
      "serve",
      "Serve the statuses over HTTP/JSON: /api/statuses (list, read, create, update, preview, "
      "delete), /api/info, /healthz, /readyz, /metrics, /openapi.json. Every /api/ request needs "
      "\"Authorization: Bearer TOKEN\" (see fastatus token add). Stops gracefully on SIGTERM or "
      "SIGINT");
  command
      ->add_option("--listen", options.listen,
                   "HOST:PORT to listen on ([::1]:PORT for IPv6; port 0 takes a free one, "
                   "reported on standard output)")
      ->capture_default_str();
  command
      ->add_option("--threads", options.server.threads,
                   "Worker threads: the calls to the database run on these, the connections "
                   "on a thread of their own")
      ->check(CLI::Range(1, 1024))
      ->capture_default_str();
  auto* cert = command->add_option("--tls-cert", options.server.tls_cert,
                                   "PEM certificate (chain) for HTTPS");
  auto* key = command->add_option("--tls-key", options.server.tls_key, "PEM private key for HTTPS");
  cert->needs(key);
  key->needs(cert);
  command
      ->add_flag("--trust-proxy{1}", options.server.trust_proxy_hops,
                 "Behind proxies of yours: the client is the address N hops from the right "
                 "of X-Forwarded-For (--trust-proxy alone: 1; --trust-proxy=N)")
      ->check(CLI::Range(0, 16));
  command->add_option("--log-format", options.log_format, "Access log on standard error")
      ->check(CLI::IsMember({"text", "json"}))
      ->capture_default_str();
  AddLimitOptions(*command, options.server);
  return command;
}

// HOST:PORT, the host of an IPv6 address in brackets; false when malformed.
bool SplitListen(const std::string& listen, std::string& host, int& port) {
  const std::size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = listen.substr(0, colon);
  if (host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string digits = listen.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  port = std::stoi(digits);
  return !host.empty() && port <= 65535;
}

int RunServe(const GlobalOptions& global, ServeCommandOptions options, std::ostream& out,
             std::ostream& err) {
  options.server.dsn = global.dsn;
  options.server.log_format =
      options.log_format == "json" ? AccessLog::Format::kJson : AccessLog::Format::kText;
  StatusServer server(std::move(options.server), out, err);
  return server.Run();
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
  GlobalOptions global{DefaultDescriptor(), false};
  ExportOptions export_options;
  ImportOptions import_options;

  CLI::App app{"fastatus: the usage statuses of fixed assets, kept as a code tree."};
  app.name("fastatus");
  app.require_subcommand(1);
  app.fallthrough();
  global.AddTo(app);
  InitCommand init;
  ReadCommands read;
  WriteCommands write;
  TreeCommands tree;
  InfoCommand info;
  const std::array<CommandGroup*, 5> groups = {&init, &read, &write, &tree, &info};
  for (CommandGroup* group : groups) group->AddTo(app);

  ServeCommandOptions serve_options;
  auto* serve_command = AddServeCommand(app, serve_options);
  auto* export_command = AddExportCommand(app, export_options);
  auto* import_command = AddImportCommand(app, import_options);
  TokenOptions token_options;
  const TokenCommands token_commands = AddTokenCommand(app, token_options);
  RightsOptions rights_options;
  const RightsCommands rights_commands = AddRightsCommand(app, rights_options);

  CommandGroup* chosen = nullptr;
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
    for (CommandGroup* group : groups) {
      if (group->Chosen()) chosen = group;
    }
    if (chosen != nullptr) chosen->Validate();
    if (*serve_command &&
        !SplitListen(serve_options.listen, serve_options.server.host, serve_options.server.port)) {
      throw CLI::ValidationError("--listen", "expected HOST:PORT, e.g. 127.0.0.1:8080");
    }
    if (*import_command && !ImportFormat(import_options)) {
      throw CLI::ValidationError("FILE", "the extension does not tell csv or json: give --format");
    }
  } catch (const CLI::ParseError& error) {
    // Help requests print the help of the (sub)command asked about.
    return app.exit(error, out_, err_) == 0 ? kExitOk : kExitUsage;
  }
  try {
    if (chosen != nullptr) return chosen->Run(global, out_, err_);
    if (*export_command) RunExport(global, export_options, out_);
    if (*import_command) RunImport(global, import_options, out_, err_);
    if (*token_commands.group) RunToken(global, token_options, token_commands, out_, err_);
    if (*rights_commands.group) RunRights(global, rights_options, rights_commands, out_);
    if (*serve_command) return RunServe(global, serve_options, out_, err_);
    return kExitOk;
  } catch (const ComError& error) {
    ErrorReport::Write(error, global.json, err_);
    return kExitError;
  } catch (const std::exception& error) {
    ErrorReport::Write(ComError(kErrFail, "fastatus", error.what()), global.json, err_);
    return kExitError;
  }
}

}  // namespace fa::cli
