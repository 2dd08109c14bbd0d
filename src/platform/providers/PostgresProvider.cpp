#include "platform/providers/PostgresProvider.h"

#include "platform/ConnectionString.h"
#include "platform/Text.h"
#include "platform/providers/PostgresConnection.h"
#include "platform/providers/PostgresSession.h"
#include "platform/providers/ProviderErrors.h"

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
  bool has_encoding = false;
  for (const auto& [key, value] : settings.Entries()) {
    if (EqualsIgnoreCase(key, "Provider")) continue;
    const std::string keyword = KeywordOf(key);
    has_encoding = has_encoding || keyword == "client_encoding";
    AppendEntry(conninfo, keyword, value);
  }
  // Text crosses the component as UTF-8.
  if (!has_encoding) AppendEntry(conninfo, "client_encoding", "UTF8");
  return conninfo;
}

}  // namespace fa
