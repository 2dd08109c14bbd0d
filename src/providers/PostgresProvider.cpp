#include "providers/PostgresProvider.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ado/ConnectionString.h"
#include "providers/PostgresConnection.h"
#include "providers/PostgresSession.h"
#include "providers/ProviderErrors.h"
#include "values/Text.h"

namespace fa {

namespace {

// libpq's keywords are lower-case names; checked here, since a keyword
// that held "=" or a blank could smuggle in an entry of its own.
std::string KeywordOf(const std::string& key) {
  if (!IsPlainIdentifier(key)) {
    RaiseDatabaseError("08001", "PostgreSQL provider", "Invalid connection string keyword: " + key);
  }
  return ToLowerAscii(key);
}

// keyword='value', with ' and \ escaped by a backslash.
void AppendEntry(std::string& conninfo, const std::string& keyword, std::string_view value) {
  if (!conninfo.empty()) conninfo += ' ';
  conninfo += keyword;
  conninfo += "='";
  for (const char c : value) {
    if (c == '\'' || c == '\\') conninfo += '\\';
    conninfo += c;
  }
  conninfo += '\'';
}

}  // namespace

std::unique_ptr<Session> PostgresProvider::Open(const std::string& connect_string) {
  const ConnectionString settings(connect_string);
  return std::make_unique<PostgresSession>(
      PostgresConnection::Open(ConninfoFor(connect_string), settings.GetOr("password", "")));
}

std::string PostgresProvider::ConninfoFor(std::string_view connect_string) {
  const ConnectionString settings(connect_string);
  std::string conninfo;
  std::vector<std::string> given;
  for (const auto& [key, value] : settings.Entries()) {
    if (EqualsIgnoreCase(key, "Provider")) continue;
    given.push_back(KeywordOf(key));
    AppendEntry(conninfo, given.back(), value);
  }
  // Unless the connection string says otherwise: text crosses the
  // component as UTF-8, and no wait on the server lasts for good. A server
  // that is gone (a restart, a failover, a cut in the network) fails the
  // call within seconds: connecting within connect_timeout, a request the
  // server does not acknowledge within tcp_user_timeout, an answer awaited
  // from a server that no longer answers keepalives within idle + interval
  // x count. A live server's long statement or lock wait is not cut.
  static constexpr std::pair<const char*, const char*> kDefaults[] = {
      {"client_encoding", "UTF8"},  {"connect_timeout", "10"},    {"keepalives", "1"},
      {"keepalives_idle", "5"},     {"keepalives_interval", "2"}, {"keepalives_count", "3"},
      {"tcp_user_timeout", "15000"}};
  for (const auto& [keyword, value] : kDefaults) {
    if (std::find(given.begin(), given.end(), keyword) == given.end()) {
      AppendEntry(conninfo, keyword, value);
    }
  }
  return conninfo;
}

}  // namespace fa
