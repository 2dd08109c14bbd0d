// The options given before the subcommand, which every command heeds.
#pragma once

#include <string>

namespace CLI {
class App;
}  // namespace CLI

namespace fa::cli {

struct GlobalOptions {
  // Declares --dsn and --json on `app`, which parses into this.
  void AddTo(CLI::App& app);

  std::string dsn;    // the connection descriptor
  bool json = false;  // machine-readable output, errors included
};

}  // namespace fa::cli
