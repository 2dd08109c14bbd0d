/*
 * Binds --dsn and --json to this object's own fields, so it must stay in place until the parse is
 * over, and a field whose option is absent keeps its earlier value.
 */
#include "GlobalOptions.h"

#include <CLI/CLI.hpp>

namespace fa::cli {

void GlobalOptions::AddTo(CLI::App& app) {
  app.add_option("--dsn", dsn,
                 "Connection descriptor, e.g. \"ConnectString={Provider=SQLite;Data "
                 "Source=fastatus.db};LANGUAGE=EN;UserID=1\" (default: $FASTATUS_DSN, else "
                 "fastatus.db in the current folder, language CHS, user 1)");
  app.add_flag("--json", json, "Machine-readable output (errors too, on standard error)");
}

}  // namespace fa::cli
