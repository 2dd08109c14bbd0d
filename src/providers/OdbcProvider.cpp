#include "providers/OdbcProvider.h"

#include <sql.h>
#include <sqlext.h>

#include <cctype>

#include "ado/ConnectionString.h"
#include "providers/OdbcHandle.h"
#include "providers/OdbcSession.h"
#include "values/Text.h"

namespace fa {

namespace {

// The process's one ODBC 3 environment, made on first use; the static's
// initialisation is thread-safe, and one that failed is tried again on the
// next use. Sessions hold it too, so it outlives any session still open
// when statics are destroyed.
std::shared_ptr<const EnvironmentHandle> ProcessEnvironment() {
  static const std::shared_ptr<const EnvironmentHandle> environment = [] {
    auto made = std::make_shared<const EnvironmentHandle>();
    made->Check(SQLSetEnvAttr(made->Get(), SQL_ATTR_ODBC_VERSION,
                              reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
    return made;
  }();
  return environment;
}

// The length of the entry at the front of `text`, its ";" included. A value
// in braces may hold ";", and "}}" inside braces is a literal "}".
std::size_t EntryLength(std::string_view text) {
  std::size_t i = text.find('=');
  if (i == std::string_view::npos) return text.size();
  if (text.substr(0, i).find(';') != std::string_view::npos) return text.find(';') + 1;
  ++i;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && text[i] == '{') {
    for (++i; i < text.size(); ++i) {
      if (text[i] != '}') continue;
      if (i + 1 < text.size() && text[i + 1] == '}') {
        ++i;
      } else {
        break;
      }
    }
  }
  const std::size_t semicolon = text.find(';', i);
  return semicolon == std::string_view::npos ? text.size() : semicolon + 1;
}

bool IsAdoProviderEntry(std::string_view entry) {
  const std::size_t eq = entry.find('=');
  if (eq == std::string_view::npos) return false;
  if (!EqualsIgnoreCase(TrimSpace(entry.substr(0, eq)), "Provider")) return false;
  std::string_view value = TrimSpace(entry.substr(eq + 1));
  if (value.ends_with(';')) value = TrimSpace(value.substr(0, value.size() - 1));
  constexpr std::string_view kMsdasql = "MSDASQL";
  return value.size() >= kMsdasql.size() &&
         EqualsIgnoreCase(value.substr(0, kMsdasql.size()), kMsdasql) &&
         (value.size() == kMsdasql.size() || value[kMsdasql.size()] == '.');
}

}  // namespace

std::unique_ptr<Session> OdbcProvider::Open(const std::string& connect_string) {
  return std::make_unique<OdbcSession>(ProcessEnvironment(), DriverConnectString(connect_string));
}

std::string OdbcProvider::DriverConnectString(std::string_view connect_string) {
  std::string kept;
  while (!connect_string.empty()) {
    const std::size_t length = EntryLength(connect_string);
    const std::string_view entry = connect_string.substr(0, length);
    if (!IsAdoProviderEntry(entry)) kept += entry;
    connect_string.remove_prefix(length);
  }
  return kept;
}

}  // namespace fa
