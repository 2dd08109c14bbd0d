/*
 * Turns the serve command's options into a ServeOptions and runs the HTTP server with it. Parsing
 * writes most values straight into server_, with CLI11 checking their ranges. The listen address
 * stays as text until Validate splits it into host and port, so Validate must come before Run. Run
 * works on a copy, adds the database's DSN and the log format, and blocks in the server until it
 * stops.
 */
#include "ServeCommand.h"

#include <CLI/CLI.hpp>
#include <cstddef>
#include <utility>

#include "server/StatusServer.h"

namespace fa::cli {

namespace {

// HOST:PORT, the host of an IPv6 address in brackets; false when malformed.
bool SplitListen(const std::string& listen, std::string& host, int& port) {
  // The last colon separates the port, since an IPv6 host has colons of its own: \"[::1]:8080\"
  // splits into \"[::1]\" and \"8080\".
  const std::size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = listen.substr(0, colon);
  // The brackets belong to the notation, not to the address, so \"[::1]\" becomes \"::1\".
  if (host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string digits = listen.substr(colon + 1);
  // Digits only, and at most five, so std::stoi below can neither throw nor overflow: the largest
  // value it can meet is 99999. Signs and spaces are refused too.
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  port = std::stoi(digits);
  // The host is tested again because \"[]\" is empty once its brackets are gone. Port 0 passes, as
  // --listen allows it.
  return !host.empty() && port <= 65535;
}

// The limits no client may pass: sizes, deadlines and connection caps.
void AddLimitOptions(CLI::App& command, ServeOptions& server) {
  // A reference, so CLI11 stores the values in the server options themselves. The options keep
  // pointing there, so the ServeOptions must live until parsing is done.
  HttpLimits& limits = server.limits;
  // One range for the head, idle and write deadlines: from a second to an hour, so none of them
  // can be switched off with 0.
  const auto seconds = CLI::Range(1, 3600);
  // From one byte to 1 << 30, which is 1 GiB.
  command.add_option("--max-body", limits.max_body_bytes, "Largest request body, in bytes")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 30))
      ->capture_default_str();
  // At least 1024 bytes and at most 1 << 20, which is 1 MiB.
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
  // Unlike the other deadlines this one may be 0, which leaves calls in flight no time to finish.
  command
      .add_option("--stop-timeout", server.stop_seconds,
                  "Seconds calls in flight have to finish after SIGTERM before they are ended")
      ->check(CLI::Range(0, 3600))
      ->capture_default_str();
}

}  // namespace

void ServeCommand::AddTo(CLI::App& app) {
  command_ = AddCommand(
      app, "serve",
      "Serve the statuses over HTTP/JSON: /api/statuses (list, read, create, update, preview, "
      "delete), /api/info, /healthz, /readyz, /metrics, /openapi.json. Every /api/ request needs "
      "\"Authorization: Bearer TOKEN\" (see fastatus token add). Stops gracefully on SIGTERM or "
      "SIGINT");
  // Bound to a string of its own, because host and port are separate fields in the server options.
  command_
      ->add_option("--listen", listen_,
                   "HOST:PORT to listen on ([::1]:PORT for IPv6; port 0 takes a free one, "
                   "reported on standard output)")
      ->capture_default_str();
  command_
      ->add_option("--threads", server_.threads,
                   "Worker threads: the calls to the database run on these, the connections "
                   "on a thread of their own")
      ->check(CLI::Range(1, 1024))
      ->capture_default_str();
  auto* cert =
      command_->add_option("--tls-cert", server_.tls_cert, "PEM certificate (chain) for HTTPS");
  auto* key = command_->add_option("--tls-key", server_.tls_key, "PEM private key for HTTPS");
  // Each needs the other, so a certificate without its key, or a key without its certificate, is a
  // usage error and does not fall back to plain HTTP.
  cert->needs(key);
  key->needs(cert);
  // The {1} is the value the flag takes when it stands alone; --trust-proxy=2 stores 2. The number
  // must match the proxies really in front, since it picks which forwarded address counts as the
  // client.
  command_
      ->add_flag("--trust-proxy{1}", server_.trust_proxy_hops,
                 "Behind proxies of yours: the client is the address N hops from the right "
                 "of X-Forwarded-For (--trust-proxy alone: 1; --trust-proxy=N)")
      ->check(CLI::Range(0, 16));
  command_->add_option("--log-format", log_format_, "Access log on standard error")
      ->check(CLI::IsMember({"text", "json"}))
      ->capture_default_str();
  AddLimitOptions(*command_, server_);
}

void ServeCommand::Validate() {
  // Fills server_.host and server_.port as it checks them. On failure they may be partly written,
  // but the exception ends the command.
  if (!SplitListen(listen_, server_.host, server_.port)) {
    throw CLI::ValidationError("--listen", "expected HOST:PORT, e.g. 127.0.0.1:8080");
  }
}

int ServeCommand::Run(const GlobalOptions& global, std::ostream& out, std::ostream& err) const {
  // Run is const, so the values known only now go into a copy, and server_ stays as parsed.
  ServeOptions options = server_;
  options.dsn = global.dsn;
  // The IsMember check lets only \"text\" and \"json\" through, so whatever is not json is text.
  options.log_format = log_format_ == "json" ? AccessLog::Format::kJson : AccessLog::Format::kText;
  StatusServer server(std::move(options), out, err);
  return server.Run();
}

}  // namespace fa::cli
