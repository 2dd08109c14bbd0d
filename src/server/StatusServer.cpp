#include "server/StatusServer.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <charconv>
#include <chrono>
#include <limits>
#include <ostream>

#include "data/CParse.h"
#include "platform/AdoConstants.h"
#include "platform/BoundCommand.h"
#include "platform/Connection.h"
#include "platform/StalePlanRetry.h"
#include "platform/Text.h"
#include "platform/TransactionScope.h"
#include "server/ErrorResponse.h"
#include "server/JsonValues.h"
#include "server/OpenApiDocument.h"
#include "server/RequestLanguage.h"
#include "server/StopSignals.h"
#include "server/WebAssets.h"
#include "services/AccessCheck.h"
#include "services/Localization.h"
#include "status/ChangePreview.h"
#include "status/StatusInfo.h"
#include "status/StatusTableLock.h"
#include "status/StatusUpdate.h"

namespace fa {

namespace {

constexpr const char* kSource = "fastatus.serve";
// A rename's refusal for want of the right names the method it asks for.
constexpr const char* kUpdateSource = "OrvFa.StatusUpdate.Update";
constexpr const char* kJson = "application/json; charset=utf-8";

// The request a worker thread is answering: a worker answers one request at
// a time, from before routing to the access-log line.
struct RequestState {
  std::chrono::steady_clock::time_point start;
  bool started = false;
  std::string route = "unmatched";
  std::optional<std::int32_t> user;
  std::string client;
  std::string language = "CHS";
};
thread_local RequestState current;

// An error of the request itself, in the caller's language.
ComError RequestError(std::string_view key, const std::string& detail = {}) {
  return ComError(kErrInvalidArgument, kSource, LocalizeText(key, current.language) + detail)
      .WithKind(ErrorKind::kInvalidInput);
}

void SendJson(httplib::Response& response, int status, const nlohmann::ordered_json& body) {
  response.status = status;
  // Texts come from the database as stored; a byte that is not UTF-8 must
  // not turn the answer into an error.
  response.set_content(body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                       kJson);
}

void SendError(httplib::Response& response, const ComError& error) {
  const int status = ErrorResponse::StatusOf(error);
  constexpr int kUnavailable = 503;
  if (status != kUnavailable) {
    SendJson(response, status, ErrorResponse::BodyOf(error));
    return;
  }
  // The driver's reason names the server, its port and its user: the
  // client learns only that the database cannot be reached.
  SendJson(response, status,
           ErrorResponse::BodyOf(ComError(error.Number(), error.Source(),
                                          LocalizeText("数据库无法连接", current.language))));
}

// A whole number that fits an FID, from a path or query text.
std::int32_t IntegerOf(const std::string& text, const char* what) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || at != end ||
      value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw RequestError("参数无效：", what);
  }
  return static_cast<std::int32_t>(value);
}

std::int32_t IntegerParam(const httplib::Request& request, const char* name, std::int32_t absent) {
  return request.has_param(name) ? IntegerOf(request.get_param_value(name), name) : absent;
}

// The three fields a caller may send, as the writer takes them. Anything
// else in the body is refused rather than ignored: a misspelt field would
// otherwise look accepted.
PropertyDictionary BodyProperties(const httplib::Request& request) {
  const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) throw RequestError("请求正文不是有效的JSON对象");
  PropertyDictionary prop;
  for (const auto& [key, value] : body.items()) {
    if (key != "FNumber" && key != "FName" && key != "FWhetherDepr") {
      throw RequestError("未知字段：", key);
    }
    if (value.is_null()) {
      prop.SetValue(key, Variant::MakeNull());
    } else if (key != "FWhetherDepr" && value.is_string()) {
      prop.SetValue(key, Variant(value.get<std::string>()));
    } else if (key == "FWhetherDepr" && value.is_boolean()) {
      prop.SetValue(key, Variant(std::int32_t{value.get<bool>() ? 1 : 0}));
    } else if (key == "FWhetherDepr" && value.is_number_integer() &&
               value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
               value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max()) {
      prop.SetValue(key, Variant(static_cast<std::int32_t>(value.get<std::int64_t>())));
    } else {
      throw RequestError("字段类型错误：", key);
    }
  }
  return prop;
}

bool IsAddress(const std::string& text) {
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, text.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

// The descriptor entries a call's own values replace.
bool IsCallEntry(std::string_view key) {
  return EqualsIgnoreCase(key, "UserID") || EqualsIgnoreCase(key, "LANGUAGE") ||
         EqualsIgnoreCase(key, "IP");
}

// The writer needs the code; when the caller sends none, the current one
// stays.
void KeepCode(const std::string& dsn, std::int32_t id, PropertyDictionary& prop) {
  if (!prop.Lookup("FNumber")) {
    prop.SetValue("FNumber", StatusInfo().GetDetail(dsn, id)->Value("FNumber"));
  }
}

// Takes the component's table, in the thread's transaction, as its writers
// take it, so that no other writer changes it before the transaction ends.
// The caller's right to modify is settled first, as a writer's is: a
// caller without it neither waits for the lock nor holds the table.
void HoldStatusTable(const std::string& dsn) {
  auto parser = std::make_shared<CParse>();
  parser->ParseString(dsn);
  CDataSource source;
  source.ParseObject = parser;
  const auto require_modify = HoldAccessCheck(source, kAccessSubsystem, kAccessObjectType,
                                              kRightModify, kUpdateSource, /*before_locks=*/true);
  try {
    StatusTableLock::Hold(source);
  } catch (...) {
    require_modify();
    throw;
  }
  require_modify();
}

// The page runs no script but its own file and talks to no host but this
// one: what a stored name could smuggle in as markup cannot run, and
// nothing is fetched from elsewhere. Cached copies are checked each time,
// since the page changes with the program.
void SetPageHeaders(httplib::Response& response) {
  response.set_header("Content-Security-Policy",
                      "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; "
                      "connect-src 'self'; object-src 'none'; base-uri 'none'; "
                      "form-action 'none'; frame-ancestors 'none'");
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("Referrer-Policy", "no-referrer");
  response.set_header("Cache-Control", "no-cache");
}

// A path as a pattern of the router, which takes regular expressions.
std::string ExactPattern(std::string_view path) {
  std::string pattern;
  for (const char c : path) {
    if (c == '.') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

DescriptorBuilder BaseDescriptor(const std::string& dsn) {
  DescriptorBuilder builder;
  for (const auto& [key, value] : CParse::ReadEntries(dsn)) {
    if (!IsCallEntry(key)) builder.Add(key, value);
  }
  return builder;
}

}  // namespace

StatusServer::StatusServer(ServeOptions options, std::ostream& out, std::ostream& log)
    : options_(std::move(options)),
      out_(out),
      base_descriptor_(BaseDescriptor(options_.dsn)),
      tokens_(options_.dsn),
      access_log_(log, options_.log_format) {}

StatusServer::~StatusServer() = default;

std::string StatusServer::ClientOf(const httplib::Request& request) const {
  if (options_.trust_proxy && request.has_header("X-Forwarded-For")) {
    const std::string forwarded = request.get_header_value("X-Forwarded-For");
    const std::string first(TrimSpace(std::string_view(forwarded).substr(0, forwarded.find(','))));
    // Only an address goes into the descriptor and the log.
    if (IsAddress(first)) return first;
  }
  return request.remote_addr;
}

std::string StatusServer::CallDescriptor() const {
  DescriptorBuilder builder = base_descriptor_;
  builder.Add("UserID", std::to_string(*current.user));
  builder.Add("LANGUAGE", current.language);
  builder.Add("IP", current.client);
  return builder.Text();
}

std::optional<std::int32_t> StatusServer::Authenticate(const httplib::Request& request,
                                                       httplib::Response& response) const {
  const std::string header = request.get_header_value("Authorization");
  constexpr std::string_view kScheme = "Bearer ";
  std::optional<std::int32_t> user;
  if (header.size() > kScheme.size() &&
      EqualsIgnoreCase(std::string_view(header).substr(0, kScheme.size()), kScheme)) {
    user = tokens_.Authenticate(TrimSpace(std::string_view(header).substr(kScheme.size())));
  }
  if (!user) {
    response.set_header("WWW-Authenticate", "Bearer");
    SendJson(
        response, 401,
        ErrorResponse::BodyOf(ComError(kErrAccessDenied, kSource,
                                       LocalizeText("缺少访问令牌或令牌无效", current.language))));
  }
  return user;
}

void StatusServer::Route(const char* method, const char* pattern, const char* route,
                         bool needs_token, Handler handler) {
  auto run = [this, route, needs_token, handler](const httplib::Request& request,
                                                 httplib::Response& response) {
    current.route = route;
    try {
      if (needs_token) {
        current.user = Authenticate(request, response);
        if (!current.user) return;
      }
      (this->*handler)(request, response);
    } catch (const ComError& error) {
      SendError(response, error);
    } catch (const std::exception& error) {
      SendError(response, ComError(kErrFail, kSource, error.what()));
    }
  };
  const std::string verb = method;
  if (verb == "GET") server_->Get(pattern, run);
  if (verb == "POST") server_->Post(pattern, run);
  if (verb == "PATCH") server_->Patch(pattern, run);
  if (verb == "DELETE") server_->Delete(pattern, run);
}

void StatusServer::AddRoutes() {
  Route("GET", "/api/statuses", "/api/statuses", true, &StatusServer::List);
  Route("POST", "/api/statuses", "/api/statuses", true, &StatusServer::Create);
  Route("GET", R"(/api/statuses/(\d+))", "/api/statuses/{id}", true, &StatusServer::Detail);
  Route("PATCH", R"(/api/statuses/(\d+))", "/api/statuses/{id}", true, &StatusServer::Update);
  Route("DELETE", R"(/api/statuses/(\d+))", "/api/statuses/{id}", true, &StatusServer::Delete);
  Route("GET", "/api/statuses/by-number/(.+)", "/api/statuses/by-number/{code}", true,
        &StatusServer::DetailByNumber);
  Route("GET", "/api/info", "/api/info", true, &StatusServer::Info);
  Route("GET", "/readyz", "/readyz", false, &StatusServer::Ready);
  server_->Get("/healthz", [](const httplib::Request&, httplib::Response& response) {
    current.route = "/healthz";
    SendJson(response, 200, {{"status", "ok"}});
  });
  server_->Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
    current.route = "/metrics";
    response.set_content(metrics_.Text(), "text/plain; version=0.0.4");
  });
  server_->Get("/openapi.json", [](const httplib::Request&, httplib::Response& response) {
    current.route = "/openapi.json";
    SendJson(response, 200, OpenApiDocument::Document());
  });
}

void StatusServer::AddPageRoutes() {
  for (const std::string_view path : WebAssets::Paths()) {
    server_->Get(ExactPattern(path), [path](const httplib::Request&, httplib::Response& response) {
      current.route = path;
      const std::optional<WebAssets::Asset> asset = WebAssets::Find(path);
      SetPageHeaders(response);
      response.set_content(asset->content.data(), asset->content.size(),
                           std::string(asset->media_type));
    });
  }
}

void StatusServer::List(const httplib::Request& request, httplib::Response& response) {
  const std::int32_t parent = IntegerParam(request, "parent", 0);
  const std::int32_t include_parent = IntegerParam(request, "includeParent", 1);
  if (include_parent != 0 && include_parent != 1) throw RequestError("参数无效：", "includeParent");
  const std::string columns =
      request.has_param("columns") ? request.get_param_value("columns") : "all";
  if (columns != "short" && columns != "all") throw RequestError("参数无效：", "columns");
  constexpr std::int32_t kShortColumns = 0;
  constexpr std::int32_t kAllColumns = 2;
  const auto rows = StatusInfo().GetList(
      CallDescriptor(), columns == "short" ? kShortColumns : kAllColumns, parent,
      request.get_param_value("sort"), include_parent, ado::adUseClient);
  SendJson(response, 200, JsonValues::RowsToJson(*rows));
}

void StatusServer::Detail(const httplib::Request& request, httplib::Response& response) {
  const std::int32_t id = IntegerOf(request.matches[1], "id");
  SendJson(response, 200, JsonValues::RecordToJson(*StatusInfo().GetDetail(CallDescriptor(), id)));
}

void StatusServer::DetailByNumber(const httplib::Request& request, httplib::Response& response) {
  SendJson(response, 200,
           JsonValues::RecordToJson(
               *StatusInfo().GetDetailByNumber(CallDescriptor(), request.matches[1])));
}

void StatusServer::Create(const httplib::Request& request, httplib::Response& response) {
  const PropertyDictionary prop = BodyProperties(request);
  if (!prop.Lookup("FNumber")) throw RequestError("缺少字段：", "FNumber");
  const std::int32_t id = StatusUpdate().Create(CallDescriptor(), prop);
  response.set_header("Location", "/api/statuses/" + std::to_string(id));
  SendJson(response, 201, {{"id", id}});
}

void StatusServer::Update(const httplib::Request& request, httplib::Response& response) {
  const std::int32_t id = IntegerOf(request.matches[1], "id");
  PropertyDictionary prop = BodyProperties(request);
  const std::string dsn = CallDescriptor();
  const std::string dry_run = request.get_param_value("dryRun");
  if (dry_run == "1" || dry_run == "true") {
    KeepCode(dsn, id, prop);
    SendJson(response, 200, JsonValues::ChangesToJson(ChangePreview::Update(dsn, id, prop)));
    return;
  }
  // The code a rename keeps, the change and the row answered must be one
  // state of the tree, whoever else writes (another thread, another
  // instance): a code read before the writer holds the table may be one
  // that another call has changed since, and the rename would move the
  // row back; a row read after the commit may already be another call's,
  // or gone. So all three run in one transaction that holds the table
  // from the start (the writer takes it itself when no code is read
  // before it).
  const auto record = RunRetryingStalePlan([&] {
    TransactionScope transaction;
    PropertyDictionary change = prop;
    if (!change.Lookup("FNumber")) {
      HoldStatusTable(dsn);
      KeepCode(dsn, id, change);
    }
    StatusUpdate().Update(dsn, id, change);
    auto read = StatusInfo().GetDetail(dsn, id);
    transaction.Complete();
    return read;
  });
  SendJson(response, 200, JsonValues::RecordToJson(*record));
}

void StatusServer::Delete(const httplib::Request& request, httplib::Response& response) {
  StatusUpdate().Delete(CallDescriptor(), IntegerOf(request.matches[1], "id"));
  response.status = 204;
}

void StatusServer::Info(const httplib::Request&, httplib::Response& response) {
  auto parser = std::make_shared<CParse>();
  parser->ParseString(CallDescriptor());
  CDataSource source;
  source.ParseObject = parser;
  SendJson(response, 200, JsonValues::DataSourceFacts(source));
}

void StatusServer::Ready(const httplib::Request&, httplib::Response& response) {
  try {
    CParse parser;
    parser.ParseString(options_.dsn);
    const auto connection = Connection::Create();
    connection->Open(parser.ConStr());
    BoundCommand(connection, "SELECT 1").Query()->Close();
    SendJson(response, 200, {{"status", "ready"}});
  } catch (const ComError&) {
    // The reason may name the server, its user or its password: it stays
    // out of the answer.
    SendJson(response, 503, {{"status", "database unreachable"}});
  }
}

int StatusServer::Run() {
  const bool tls = !options_.tls_cert.empty();
  if (tls) {
    server_ =
        std::make_unique<httplib::SSLServer>(options_.tls_cert.c_str(), options_.tls_key.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  if (!server_->is_valid()) {
    access_log_.Write({"-", std::nullopt, "-", "cannot read the TLS certificate or key", 0, 0});
    return 1;
  }
  const int threads = options_.threads;
  // The library takes ownership of the queue it is given.
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_->set_payload_max_length(options_.max_body_bytes);
  server_->set_read_timeout(options_.read_timeout_seconds);
  server_->set_write_timeout(options_.write_timeout_seconds);
  server_->set_keep_alive_timeout(options_.keep_alive_seconds);
  server_->set_keep_alive_max_count(static_cast<std::size_t>(options_.keep_alive_requests));
  // The library writes a response's headers and body in two sends; with
  // Nagle's algorithm the body then waits for the client's delayed ACK of
  // the headers, about 40 ms on Linux, on every small answer.
  server_->set_tcp_nodelay(true);
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    current = RequestState{
        std::chrono::steady_clock::now(),
        true,
        "unmatched",
        std::nullopt,
        ClientOf(request),
        RequestLanguage::FromAcceptLanguage(request.get_header_value("Accept-Language"))};
    return httplib::Server::HandlerResponse::Unhandled;
  });
  const httplib::Server::HandlerWithResponse answer_error = [](const httplib::Request& request,
                                                               httplib::Response& response) {
    if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    const ComError error =
        response.status == 413 ? RequestError("请求正文过大")
        : response.status == 404
            ? RequestError("没有这个地址：", request.path).WithKind(ErrorKind::kNotFound)
            : RequestError("请求无效");
    const int status = response.status;
    SendJson(response, status, ErrorResponse::BodyOf(error));
    return httplib::Server::HandlerResponse::Handled;
  };
  server_->set_error_handler(answer_error);
  server_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    const double seconds =
        current.started
            ? std::chrono::duration<double>(std::chrono::steady_clock::now() - current.start)
                  .count()
            : 0.0;
    const std::string client = current.started ? current.client : request.remote_addr;
    metrics_.Record(request.method, current.route, response.status, seconds);
    access_log_.Write(
        {client, current.user, request.method, current.route, response.status, seconds});
    current = RequestState{};
  });
  AddRoutes();
  AddPageRoutes();

  // Before the workers start, so that none of them takes the signals.
  const StopSignals signals([this] { server_->stop(); });
  int port = options_.port;
  if (port == 0) {
    port = server_->bind_to_any_port(options_.host);
  } else if (!server_->bind_to_port(options_.host, port)) {
    port = -1;
  }
  if (port <= 0) {
    access_log_.Write({options_.host, std::nullopt, "-", "cannot listen on the address", 0, 0});
    return 1;
  }
  out_ << "listening on " << (tls ? "https" : "http") << "://" << options_.host << ":" << port
       << std::endl;
  server_->listen_after_bind();
  return 0;
}

}  // namespace fa
