// `fastatus serve`: StatusInfo and StatusUpdate as a stateless HTTP/JSON
// service. Every /api/ request carries a bearer token; the server builds
// each call's descriptor itself (its own connection string, the token's
// user, the language asked for, the client's address), so that nothing a
// request says can reach the database, the user or the log otherwise.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/TokenStore.h"
#include "server/AccessLog.h"
#include "server/DescriptorBuilder.h"
#include "server/HttpHandler.h"
#include "server/ServeOptions.h"
#include "server/ServiceMetrics.h"

namespace fa {

class StatusServer final : public HttpHandler {
 public:
  // Raises ComError when the options' descriptor cannot be read or
  // written back (see DescriptorBuilder).
  StatusServer(ServeOptions options, std::ostream& out, std::ostream& log);
  ~StatusServer() override;
  StatusServer(const StatusServer&) = delete;
  StatusServer& operator=(const StatusServer&) = delete;

  // Binds, writes "listening on http(s)://HOST:PORT" as one line to `out`,
  // and serves until SIGTERM or SIGINT (see HttpListener); returns 0 then.
  // Returns 1, with the reason on `log`, when the certificate or the
  // address cannot be used.
  int Run();

  HttpResponse Answer(const HttpRequest& request) override;
  HttpResponse Refuse(const HttpRequest& partial, int status) override;

 private:
  struct Call;
  using Handler = void (StatusServer::*)(Call& call, HttpResponse& response);
  struct Route {
    std::string_view method;
    // "/literal/{id}" ({id}: one segment of digits) or ".../{code}" (the
    // rest of the path, percent-decoded).
    std::string_view pattern;
    bool needs_token;
    Handler handler;
    // The query parameters a strict route takes: any other, or one given
    // twice, is refused, so that a misspelling never writes, nor widens
    // what a history read shows. Other reads ignore what they do not know.
    std::vector<std::string_view> parameters = {};
    enum class Kind { kRead, kStrictRead, kWrite } kind = Kind::kRead;
  };

  void AddRoutes();
  // Finds the request's route and runs it; answers 404 or 405 when none
  // fits.
  void Dispatch(Call& call, HttpResponse& response);
  // Counts, logs and finishes an answer of any kind.
  void Finish(const Call& call, HttpResponse& response);

  void List(Call& call, HttpResponse& response);
  // The list as it stood at the moment of the asOf parameter.
  void ListAsOf(Call& call, HttpResponse& response, const std::string& as_of);
  void History(Call& call, HttpResponse& response);
  void HistoryOfStatus(Call& call, HttpResponse& response);
  void Detail(Call& call, HttpResponse& response);
  void DetailByNumber(Call& call, HttpResponse& response);
  void Create(Call& call, HttpResponse& response);
  void Update(Call& call, HttpResponse& response);
  void Delete(Call& call, HttpResponse& response);
  void Info(Call& call, HttpResponse& response);
  void Me(Call& call, HttpResponse& response);
  void Ready(Call& call, HttpResponse& response);
  void Health(Call& call, HttpResponse& response);
  void Metrics(Call& call, HttpResponse& response);
  void OpenApi(Call& call, HttpResponse& response);
  void Page(Call& call, HttpResponse& response);

  // The user of the request's token; none (and the 401 answered) otherwise.
  std::optional<std::int32_t> Authenticate(const Call& call, HttpResponse& response) const;
  // The descriptor of a call by the call's user.
  [[nodiscard]] std::string CallDescriptor(const Call& call) const;
  [[nodiscard]] std::string ClientOf(const HttpRequest& request) const;

  ServeOptions options_;
  std::ostream& out_;
  DescriptorBuilder base_descriptor_;  // the options' entries but user, language, address
  TokenStore tokens_;
  ServiceMetrics metrics_;
  AccessLog access_log_;
  std::vector<Route> routes_;
};

}  // namespace fa
