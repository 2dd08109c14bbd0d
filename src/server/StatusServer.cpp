#include "server/StatusServer.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <limits>
#include <ostream>

#include "admin/AccessRights.h"
#include "ado/AdoConstants.h"
#include "ado/BoundCommand.h"
#include "ado/Connection.h"
#include "data/CParse.h"
#include "server/ErrorResponse.h"
#include "server/HistoryRequest.h"
#include "server/HttpListener.h"
#include "server/JsonValues.h"
#include "server/OpenApiDocument.h"
#include "server/RequestLanguage.h"
#include "server/UrlText.h"
#include "server/WebAssets.h"
#include "services/AccessCheck.h"
#include "services/Localization.h"
#include "status/StatusInfo.h"
#include "status/StatusUpdate.h"
#include "usecases/ChangePreview.h"
#include "usecases/StatusDetail.h"
#include "usecases/StatusEditor.h"
#include "usecases/StatusHistory.h"
#include "values/Text.h"

namespace fa {

namespace {

constexpr const char* kSource = ErrorResponse::kSource;
// A rename's refusal for want of the right names the method it asks for.
constexpr const char* kJson = "application/json; charset=utf-8";
constexpr int kUnavailable = 503;

}  // namespace

// One request being answered, from routing to the access-log line.
struct StatusServer::Call {
  explicit Call(const HttpRequest& answered) : request(answered) {}

  const HttpRequest& request;
  std::string language = "CHS";
  std::string client;
  std::string route = "unmatched";
  bool page = false;
  std::optional<std::int32_t> user;
  std::string capture;  // the path's {id} or {code}
  HttpFields query;
  std::string reason;  // why a 5xx was answered, for the log
};

namespace {

void SendJson(HttpResponse& response, int status, const nlohmann::ordered_json& body) {
  response.status = status;
  response.content_type = kJson;
  // Texts come from the database as stored; a byte that is not UTF-8 must
  // not turn the answer into an error.
  response.body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A whole number that fits an FID, from a path or query text.
std::int32_t IntegerOf(const std::string& language, const std::string& text, const char* what) {
  const std::optional<std::int64_t> value = UrlText::Integer(
      text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
  if (!value) throw ErrorResponse::RequestError(language, "参数无效：", what);
  return static_cast<std::int32_t>(*value);
}

const std::string* FindParameter(const HttpFields& query, std::string_view name) {
  for (const auto& [key, value] : query) {
    if (key == name) return &value;
  }
  return nullptr;
}

// A body's fields: those the writer takes (FNumber, FName, FWhetherDepr)
// and, where a whole row as read may come back, the others of the table
// (FID, FLevel, ...) with the values sent, to be compared with the stored
// row.
struct BodyFields {
  PropertyDictionary writable;
  nlohmann::ordered_json read_only = nlohmann::ordered_json::object();
};

bool IsWritable(std::string_view key) {
  return key == "FNumber" || key == "FName" || key == "FWhetherDepr";
}

bool IsTableColumn(std::string_view key) {
  return key == "FID" ||
         std::find(std::begin(ChangePreview::kColumns), std::end(ChangePreview::kColumns), key) !=
             std::end(ChangePreview::kColumns);
}

Variant WritableValue(const std::string& language, const std::string& key,
                      const nlohmann::json& value) {
  if (value.is_null()) return Variant::MakeNull();
  if (key != "FWhetherDepr" && value.is_string()) {
    // A NUL written as \u0000 would cut the text short in the database.
    if (value.get_ref<const std::string&>().find('\0') != std::string::npos) {
      throw ErrorResponse::RequestError(language, "字段值无效：", key);
    }
    return Variant(value.get<std::string>());
  }
  if (key == "FWhetherDepr" && value.is_boolean()) {
    return Variant(std::int32_t{value.get<bool>() ? 1 : 0});
  }
  if (key == "FWhetherDepr" && value.is_number_integer() &&
      value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
      value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max()) {
    return Variant(static_cast<std::int32_t>(value.get<std::int64_t>()));
  }
  throw ErrorResponse::RequestError(language, "字段类型错误：", key);
}

// The key of the card count beside a row's columns in a detail answer. A
// row sent back as read may carry it; it is no column, and is left alone.
constexpr const char* kCardsKey = "cards";

nlohmann::ordered_json DetailJson(const StatusWithCards& detail) {
  nlohmann::ordered_json json = JsonValues::RecordToJson(*detail.row);
  json[kCardsKey] = detail.cards;
  return json;
}

// Anything in the body that is not a field of the table is refused rather
// than ignored: a misspelt field would otherwise look accepted. So is a
// read-only field unless `whole_rows`.
BodyFields ReadBody(const std::string& language, const std::string& text, bool whole_rows) {
  const nlohmann::json body = nlohmann::json::parse(text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    throw ErrorResponse::RequestError(language, "请求正文不是有效的JSON对象");
  }
  BodyFields fields;
  for (const auto& [key, value] : body.items()) {
    if (IsWritable(key)) {
      fields.writable.SetValue(key, WritableValue(language, key, value));
    } else if (whole_rows && key == kCardsKey) {
      continue;
    } else if (whole_rows && IsTableColumn(key)) {
      fields.read_only[key] = value;
    } else {
      throw ErrorResponse::RequestError(language, "未知字段：", key);
    }
  }
  return fields;
}

// A row sent back as read may carry the fields no call changes; each must
// be what is stored.
void RequireStored(const std::string& language, const nlohmann::ordered_json& read_only,
                   const PropertyDictionary& stored) {
  const nlohmann::ordered_json row = JsonValues::RecordToJson(stored);
  for (const auto& [key, value] : read_only.items()) {
    if (!row.contains(key) || row[key] != value) {
      throw ErrorResponse::RequestError(language, "只读字段不能修改：", key);
    }
  }
}

// The check of the stored row that a body sent back as read asks for, or
// none.
StatusEditor::StoredRowCheck StoredCheckOf(const std::string& language, const BodyFields& body) {
  if (body.read_only.empty()) return nullptr;
  return [&language, &body](const PropertyDictionary& stored) {
    RequireStored(language, body.read_only, stored);
  };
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

// The page runs no script but its own file and talks to no host but this
// one: what a stored name could smuggle in as markup cannot run, and
// nothing is fetched from elsewhere. Cached copies are checked each time,
// since the page changes with the program.
void SetPageHeaders(HttpResponse& response) {
  response.SetHeader("Content-Security-Policy",
                     "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; "
                     "connect-src 'self'; object-src 'none'; base-uri 'none'; "
                     "form-action 'none'; frame-ancestors 'none'");
  response.SetHeader("X-Content-Type-Options", "nosniff");
  response.SetHeader("Referrer-Policy", "no-referrer");
  response.SetHeader("Cache-Control", "no-cache");
}

// Whether `path` fits `pattern`; what {id} or {code} stands for goes to
// `capture`, still percent-encoded. A literal may follow {id}
// ("/{id}/history"); {code} takes the rest of the path.
bool MatchesPattern(std::string_view pattern, std::string_view path, std::string& capture) {
  const std::size_t brace = pattern.find('{');
  if (brace == std::string_view::npos) return pattern == path;
  if (!path.starts_with(pattern.substr(0, brace))) return false;
  const std::size_t close = pattern.find('}', brace);
  const std::string_view name = pattern.substr(brace, close + 1 - brace);
  const std::string_view after = pattern.substr(close + 1);
  std::string_view rest = path.substr(brace);
  if (!rest.ends_with(after)) return false;
  rest.remove_suffix(after.size());
  if (rest.empty()) return false;
  if (name == "{id}" && rest.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  capture = std::string(rest);
  return true;
}

DescriptorBuilder BaseDescriptor(const std::string& dsn) {
  DescriptorBuilder builder;
  for (const auto& [key, value] : CParse::ReadEntries(dsn)) {
    if (!IsCallEntry(key)) builder.Add(key, value);
  }
  return builder;
}

// A query parameter "0", "1", "false" or "true"; `absent` when it is not
// there. Anything else is refused: a preview misspelt must not write.
bool FlagParameter(const std::string& language, const HttpFields& query, const char* name,
                   bool absent) {
  const std::string* value = FindParameter(query, name);
  if (!value) return absent;
  if (*value == "1" || *value == "true") return true;
  if (*value == "0" || *value == "false") return false;
  throw ErrorResponse::RequestError(language, "参数无效：", name);
}

enum class ListColumns { kShort, kAll };

// The list's columns parameter: short (FID, FNumber, FName) or all.
ListColumns ColumnsParameter(const std::string& language, const HttpFields& query) {
  const std::string* value = FindParameter(query, "columns");
  if (!value || *value == "all") return ListColumns::kAll;
  if (*value == "short") return ListColumns::kShort;
  throw ErrorResponse::RequestError(language, "参数无效：", "columns");
}

}  // namespace

StatusServer::StatusServer(ServeOptions options, std::ostream& out, std::ostream& log)
    : options_(std::move(options)),
      out_(out),
      base_descriptor_(BaseDescriptor(options_.dsn)),
      tokens_(options_.dsn),
      access_log_(log, options_.log_format) {
  AddRoutes();
}

StatusServer::~StatusServer() = default;

void StatusServer::AddRoutes() {
  routes_ = {
      {"GET", "/api/statuses", true, &StatusServer::List},
      {"POST", "/api/statuses", true, &StatusServer::Create, {}, Route::Kind::kWrite},
      {"GET", "/api/statuses/by-number/{code}", true, &StatusServer::DetailByNumber},
      {"GET", "/api/statuses/{id}", true, &StatusServer::Detail},
      {"PATCH", "/api/statuses/{id}", true, &StatusServer::Update, {"dryRun"}, Route::Kind::kWrite},
      {"DELETE", "/api/statuses/{id}", true, &StatusServer::Delete, {}, Route::Kind::kWrite},
      {"GET",
       "/api/statuses/{id}/history",
       true,
       &StatusServer::HistoryOfStatus,
       {"since", "until", "user", "limit", "cursor"},
       Route::Kind::kStrictRead},
      {"GET",
       "/api/history",
       true,
       &StatusServer::History,
       {"id", "number", "since", "until", "user", "limit", "cursor"},
       Route::Kind::kStrictRead},
      {"GET", "/api/info", true, &StatusServer::Info},
      {"GET", "/api/me", true, &StatusServer::Me},
      {"GET", "/readyz", false, &StatusServer::Ready},
      {"GET", "/healthz", false, &StatusServer::Health},
      {"GET", "/metrics", false, &StatusServer::Metrics},
      {"GET", "/openapi.json", false, &StatusServer::OpenApi},
  };
  // The browser page and its files, open to all: the page holds no data,
  // and every call it makes carries the token the user gives it.
  for (const std::string_view path : WebAssets::Paths()) {
    routes_.push_back({"GET", path, false, &StatusServer::Page});
  }
}

std::string StatusServer::ClientOf(const HttpRequest& request) const {
  if (options_.trust_proxy_hops > 0) {
    // Each proxy of ours appends the address it took the request from; what
    // stands further left the client wrote itself.
    std::vector<std::string> hops;
    const std::string forwarded = request.Header("X-Forwarded-For");
    std::string_view rest = forwarded;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      hops.emplace_back(TrimSpace(rest.substr(0, comma)));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    const auto wanted = static_cast<std::size_t>(options_.trust_proxy_hops);
    // Only an address goes into the descriptor and the log.
    if (hops.size() >= wanted && IsAddress(hops[hops.size() - wanted])) {
      return hops[hops.size() - wanted];
    }
  }
  return request.peer;
}

std::string StatusServer::CallDescriptor(const Call& call) const {
  DescriptorBuilder builder = base_descriptor_;
  builder.Add("UserID", std::to_string(*call.user));
  builder.Add("LANGUAGE", call.language);
  builder.Add("IP", call.client);
  return builder.Text();
}

std::optional<std::int32_t> StatusServer::Authenticate(const Call& call,
                                                       HttpResponse& response) const {
  const std::string header = call.request.Header("Authorization");
  constexpr std::string_view kScheme = "Bearer ";
  std::optional<std::int32_t> user;
  if (header.size() > kScheme.size() &&
      EqualsIgnoreCase(std::string_view(header).substr(0, kScheme.size()), kScheme)) {
    user = tokens_.Authenticate(TrimSpace(std::string_view(header).substr(kScheme.size())));
  }
  if (!user) {
    response.SetHeader("WWW-Authenticate", "Bearer");
    SendJson(
        response, 401,
        ErrorResponse::BodyOf(ComError(kErrAccessDenied, kSource,
                                       LocalizeText("缺少访问令牌或令牌无效", call.language))));
  }
  return user;
}

HttpResponse StatusServer::Answer(const HttpRequest& request) {
  Call call(request);
  HttpResponse response;
  try {
    call.language = RequestLanguage::FromAcceptLanguage(request.Header("Accept-Language"));
    call.client = ClientOf(request);
    Dispatch(call, response);
  } catch (const ComError& error) {
    response = HttpResponse{};
    const int status = ErrorResponse::StatusOf(error);
    if (status >= 500) call.reason = error.Description();
    if (status == kUnavailable) {
      // The driver's reason may name the server, its port and its user:
      // the client learns only that the database cannot be reached.
      SendJson(response, status,
               ErrorResponse::BodyOf(ComError(error.Number(), error.Source(),
                                              LocalizeText("数据库无法连接", call.language))));
    } else {
      SendJson(response, status, ErrorResponse::BodyOf(error));
    }
  } catch (const std::exception& error) {
    response = HttpResponse{};
    call.reason = error.what();
    SendJson(response, 500, ErrorResponse::BodyOf(ComError(kErrFail, kSource, error.what())));
  }
  Finish(call, response);
  return response;
}

HttpResponse StatusServer::Refuse(const HttpRequest& partial, int status) {
  Call call(partial);
  HttpResponse response;
  try {
    call.language = RequestLanguage::FromAcceptLanguage(partial.Header("Accept-Language"));
    call.client = ClientOf(partial);
    const ComError error =
        status == 413   ? ErrorResponse::RequestError(call.language, "请求正文过大")
        : status == 431 ? ErrorResponse::RequestError(call.language, "请求头过大")
                        : ErrorResponse::RequestError(call.language, "请求无效");
    SendJson(response, status, ErrorResponse::BodyOf(error));
  } catch (const std::exception&) {
    response.status = status;
  }
  response.close = true;
  Finish(call, response);
  return response;
}

void StatusServer::Dispatch(Call& call, HttpResponse& response) {
  const HttpRequest& request = call.request;
  const std::string_view method =
      request.method == "HEAD" ? std::string_view("GET") : std::string_view(request.method);
  const Route* found = nullptr;
  std::string allowed;
  for (const Route& route : routes_) {
    std::string capture;
    if (!MatchesPattern(route.pattern, request.path, capture)) continue;
    if (route.method == method) {
      found = &route;
      call.capture = std::move(capture);
      break;
    }
    if (allowed.find(route.method) == std::string::npos) {
      allowed += (allowed.empty() ? "" : ", ") + std::string(route.method);
    }
  }
  if (!found && !allowed.empty()) {
    if (allowed.find("GET") != std::string::npos) allowed += ", HEAD";
    response.SetHeader("Allow", allowed);
    SendJson(response, 405,
             ErrorResponse::BodyOf(
                 ErrorResponse::RequestError(call.language, "不支持此方法：", request.method)));
    return;
  }
  if (!found) {
    throw ErrorResponse::RequestError(call.language, "没有这个地址：", request.path)
        .WithKind(ErrorKind::kNotFound);
  }
  call.route = found->pattern;
  call.page = found->handler == &StatusServer::Page;
  const std::optional<HttpFields> query = UrlText::Query(request.query);
  if (!query) throw ErrorResponse::RequestError(call.language, "参数无效：", "?");
  call.query = *query;
  if (found->needs_token) {
    call.user = Authenticate(call, response);
    if (!call.user) return;
  }
  if (found->kind != Route::Kind::kRead) {
    for (const auto& [name, value] : call.query) {
      const auto& known = found->parameters;
      if (std::find(known.begin(), known.end(), name) == known.end() ||
          FindParameter(call.query, name) != &value) {
        throw ErrorResponse::RequestError(call.language, "未知参数：", name);
      }
    }
  }
  if (found->kind == Route::Kind::kWrite && !IsUtf8(request.body)) {
    throw ErrorResponse::RequestError(call.language, "请求正文不是有效的JSON对象");
  }
  (this->*found->handler)(call, response);
}

void StatusServer::Finish(const Call& call, HttpResponse& response) {
  if (!call.page) {
    // Answers that hold the component's data are nobody's to keep or to
    // read as anything but what they say.
    response.SetHeader("Cache-Control", "no-store");
    response.SetHeader("X-Content-Type-Options", "nosniff");
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - call.request.received)
          .count();
  metrics_.Record(call.request.method, call.route, response.status, seconds);
  access_log_.Write({call.client.empty() ? call.request.peer : call.client, call.user,
                     call.request.method.empty() ? "-" : call.request.method, call.route,
                     response.status, seconds, call.reason});
}

void StatusServer::List(Call& call, HttpResponse& response) {
  if (const std::string* as_of = FindParameter(call.query, "asOf")) {
    ListAsOf(call, response, *as_of);
    return;
  }
  const auto integer = [&](const char* name, std::int32_t absent) {
    const std::string* value = FindParameter(call.query, name);
    return value ? IntegerOf(call.language, *value, name) : absent;
  };
  const std::int32_t parent = integer("parent", 0);
  const std::int32_t include_parent = integer("includeParent", 1);
  if (include_parent != 0 && include_parent != 1) {
    throw ErrorResponse::RequestError(call.language, "参数无效：", "includeParent");
  }
  const std::string* sort = FindParameter(call.query, "sort");
  constexpr std::int32_t kShortColumns = 0;
  constexpr std::int32_t kAllColumns = 2;
  const auto rows = StatusInfo().GetList(
      CallDescriptor(call),
      ColumnsParameter(call.language, call.query) == ListColumns::kShort ? kShortColumns
                                                                         : kAllColumns,
      parent, sort ? *sort : std::string(), include_parent, ado::adUseClient);
  SendJson(response, 200, JsonValues::RowsToJson(*rows));
}

void StatusServer::ListAsOf(Call& call, HttpResponse& response, const std::string& as_of) {
  // The past table is read whole, in code order: a subtree or another
  // order would be quietly ignored, so asking for one is refused.
  for (const char* unanswerable : {"parent", "includeParent", "sort"}) {
    if (FindParameter(call.query, unanswerable)) {
      throw ErrorResponse::RequestError(call.language, "参数无效：",
                                        std::string("asOf + ") + unanswerable);
    }
  }
  const ListColumns columns = ColumnsParameter(call.language, call.query);
  const UtcTimestamp moment = HistoryRequest::MomentOf(call.language, "asOf", as_of);
  nlohmann::ordered_json rows =
      JsonValues::RowsToJson(*StatusHistory::AsOf(CallDescriptor(call), moment));
  if (columns == ListColumns::kShort) {
    for (auto& row : rows) {
      row = {{"FID", row["FID"]}, {"FNumber", row["FNumber"]}, {"FName", row["FName"]}};
    }
  }
  SendJson(response, 200, rows);
}

void StatusServer::History(Call& call, HttpResponse& response) {
  const HistoryRequest request(call.query, call.language, std::nullopt);
  SendJson(response, 200,
           request.Page(StatusHistory::Read(CallDescriptor(call), request.Filter())));
}

void StatusServer::HistoryOfStatus(Call& call, HttpResponse& response) {
  const HistoryRequest request(call.query, call.language,
                               IntegerOf(call.language, call.capture, "id"));
  SendJson(response, 200,
           request.Page(StatusHistory::Read(CallDescriptor(call), request.Filter())));
}

void StatusServer::Detail(Call& call, HttpResponse& response) {
  const std::int32_t id = IntegerOf(call.language, call.capture, "id");
  SendJson(response, 200, DetailJson(StatusDetail::ById(CallDescriptor(call), id)));
}

void StatusServer::DetailByNumber(Call& call, HttpResponse& response) {
  const std::optional<std::string> code = UrlText::Decode(call.capture, false);
  if (!code) throw ErrorResponse::RequestError(call.language, "参数无效：", "code");
  SendJson(response, 200, DetailJson(StatusDetail::ByNumber(CallDescriptor(call), *code)));
}

void StatusServer::Create(Call& call, HttpResponse& response) {
  const PropertyDictionary prop = ReadBody(call.language, call.request.body, false).writable;
  if (!prop.Lookup("FNumber"))
    throw ErrorResponse::RequestError(call.language, "缺少字段：", "FNumber");
  const std::int32_t id = StatusUpdate().Create(CallDescriptor(call), prop);
  response.SetHeader("Location", "/api/statuses/" + std::to_string(id));
  SendJson(response, 201, {{"id", id}});
}

void StatusServer::Update(Call& call, HttpResponse& response) {
  const std::int32_t id = IntegerOf(call.language, call.capture, "id");
  const bool dry_run = FlagParameter(call.language, call.query, "dryRun", false);
  const BodyFields body = ReadBody(call.language, call.request.body, true);
  const std::string dsn = CallDescriptor(call);
  const StatusEditor::StoredRowCheck check = StoredCheckOf(call.language, body);
  if (dry_run) {
    SendJson(response, 200,
             JsonValues::ChangesToJson(StatusEditor::Preview(dsn, id, body.writable, check)));
    return;
  }
  SendJson(response, 200,
           JsonValues::RecordToJson(*StatusEditor::EditAndRead(dsn, id, body.writable, check)));
}

void StatusServer::Delete(Call& call, HttpResponse& response) {
  StatusUpdate().Delete(CallDescriptor(call), IntegerOf(call.language, call.capture, "id"));
  response.status = 204;
}

void StatusServer::Info(Call& call, HttpResponse& response) {
  const auto source = CDataSource::For(CallDescriptor(call));
  // What the database is tells an attacker where to aim: only a user who
  // may read the statuses learns it.
  HoldAccessCheck(*source, kAccessSubsystem, kAccessObjectType, kRightRead, kSource,
                  /*before_locks=*/false);
  SendJson(response, 200, JsonValues::DataSourceFacts(*source));
}

// Who the token names and what the user may do, so that a client offers
// only that. A user may always learn their own rights: it needs none.
void StatusServer::Me(Call& call, HttpResponse& response) {
  const std::int32_t user = *call.user;
  const std::int32_t rights = AccessRights(CallDescriptor(call)).Show(user);
  SendJson(response, 200, {{"user", user}, {"rights", AccessRights::RightNames(rights)}});
}

void StatusServer::Ready(Call& call, HttpResponse& response) {
  try {
    const auto connection = Connection::Create();
    connection->Open(CParse::ConnectStringOf(options_.dsn));
    BoundCommand(connection, "SELECT 1").Query()->Close();
    SendJson(response, 200, {{"status", "ready"}});
  } catch (const ComError& error) {
    // The reason may name the server or its user: it goes to the log, not
    // into the answer.
    call.reason = error.Description();
    SendJson(response, kUnavailable, {{"status", "database unreachable"}});
  }
}

void StatusServer::Health(Call&, HttpResponse& response) {
  SendJson(response, 200, {{"status", "ok"}});
}

void StatusServer::Metrics(Call&, HttpResponse& response) {
  response.content_type = "text/plain; version=0.0.4";
  response.body = metrics_.Text();
}

void StatusServer::OpenApi(Call&, HttpResponse& response) {
  SendJson(response, 200, OpenApiDocument::Document());
}

void StatusServer::Page(Call& call, HttpResponse& response) {
  const std::optional<WebAssets::Asset> asset = WebAssets::Find(call.route);
  SetPageHeaders(response);
  response.content_type = std::string(asset->media_type);
  response.body = std::string(asset->content);
}

int StatusServer::Run() {
  const bool tls = !options_.tls_cert.empty();
  HttpListener listener(options_, *this, [this](const std::string& reason) {
    access_log_.Write({options_.host, std::nullopt, "-", reason, 0, 0, {}});
  });
  const bool served = listener.Run([&](int port) {
    out_ << "listening on " << (tls ? "https" : "http") << "://" << options_.host << ":" << port
         << std::endl;
  });
  return served ? 0 : 1;
}

}  // namespace fa
