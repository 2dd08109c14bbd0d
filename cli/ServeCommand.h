// fastatus serve: the statuses over HTTP/JSON until SIGTERM or SIGINT.
#pragma once

#include <string>

#include "CommandGroup.h"
#include "server/ServeOptions.h"

namespace fa::cli {

class ServeCommand final : public CommandGroup {
 public:
  void AddTo(CLI::App& app) override;
  // Splits --listen into the server's host and port.
  void Validate() override;
  // Exits with the server's status once it has stopped.
  int Run(const GlobalOptions& global, std::ostream& out, std::ostream& err) const override;

 private:
  CLI::App* command_ = nullptr;
  std::string listen_ = "127.0.0.1:8080";
  std::string log_format_ = "text";
  ServeOptions server_;
};

}  // namespace fa::cli
