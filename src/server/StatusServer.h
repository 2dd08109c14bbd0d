// `fastatus serve`: StatusInfo and StatusUpdate as a stateless HTTP/JSON
// service. Every /api/ request carries a bearer token; the server builds
// each call's descriptor itself (its own connection string, the token's
// user, the language asked for, the client's address), so that nothing a
// request says can reach the database, the user or the log otherwise.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "server/AccessLog.h"
#include "server/DescriptorBuilder.h"
#include "server/ServeOptions.h"
#include "server/ServiceMetrics.h"
#include "server/TokenStore.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace fa {

class StatusServer {
 public:
  // Raises ComError when the options' descriptor cannot be read or
  // written back (see DescriptorBuilder).
  StatusServer(ServeOptions options, std::ostream& out, std::ostream& log);
  ~StatusServer();
  StatusServer(const StatusServer&) = delete;
  StatusServer& operator=(const StatusServer&) = delete;

  // Binds, writes "listening on http(s)://HOST:PORT" as one line to `out`,
  // and serves until SIGTERM or SIGINT; then refuses new connections, lets
  // the calls in flight finish and returns 0. Returns 1, with the reason on
  // `log`, when the certificate or the address cannot be used.
  int Run();

 private:
  using Handler = void (StatusServer::*)(const httplib::Request&, httplib::Response&);

  void AddRoutes();
  // The browser page and its files (WebAssets), open to all: the page holds
  // no data, and every call it makes carries the token the user gives it.
  void AddPageRoutes();
  // `handler` as the server runs it: counted under `route`, after the token
  // check when `needs_token`, with every error answered as the component's.
  void Route(const char* method, const char* pattern, const char* route, bool needs_token,
             Handler handler);

  void List(const httplib::Request& request, httplib::Response& response);
  void Detail(const httplib::Request& request, httplib::Response& response);
  void DetailByNumber(const httplib::Request& request, httplib::Response& response);
  void Create(const httplib::Request& request, httplib::Response& response);
  void Update(const httplib::Request& request, httplib::Response& response);
  void Delete(const httplib::Request& request, httplib::Response& response);
  void Info(const httplib::Request& request, httplib::Response& response);
  void Ready(const httplib::Request& request, httplib::Response& response);

  // The user of the request's token; none (and the 401 answered) otherwise.
  std::optional<std::int32_t> Authenticate(const httplib::Request& request,
                                           httplib::Response& response) const;
  // The descriptor of a call by the current request's user.
  [[nodiscard]] std::string CallDescriptor() const;
  [[nodiscard]] std::string ClientOf(const httplib::Request& request) const;

  ServeOptions options_;
  std::ostream& out_;
  DescriptorBuilder base_descriptor_;  // the options' entries but user, language, address
  TokenStore tokens_;
  ServiceMetrics metrics_;
  AccessLog access_log_;
  std::unique_ptr<httplib::Server> server_;
};

}  // namespace fa
