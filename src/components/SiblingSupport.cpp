#include "components/SiblingSupport.h"

#include "ado/ConnectionString.h"
#include "components/ResourceLoader.h"
#include "values/ComError.h"

namespace fa {

namespace {

// What may be stored of a descriptor: the entries that say which database
// and which user, never one that proves who the user is. A list of what is
// kept, not of what is dropped: an entry nobody thought of (a key's
// password, a token, a new driver's secret) stays out.
bool IsKeptKey(const std::string& key) {
  for (const char* kept :
       {"ConnectString", "UserID", "DBMS Name", "DBMS Version", "IP", "MachineName"}) {
    if (EqualsIgnoreCase(key, kept)) return true;
  }
  return false;
}

// The same for the connection string inside: ADO's, ODBC's and libpq's
// names of the product, server, database and user.
bool IsKeptConnectKey(const std::string& key) {
  for (const char* kept :
       {"Provider", "Driver", "DSN", "Data Source", "Server", "Host", "Hostaddr", "Port",
        "Database", "Dbname", "Initial Catalog", "User ID", "UID", "User", "Username"}) {
    if (EqualsIgnoreCase(key, kept)) return true;
  }
  return false;
}

// The connection string inside a descriptor follows the grammar of
// connection strings, not the descriptor's.
std::string ConnectStringWithoutSecrets(const std::string& connect_string) {
  std::string text;
  const ConnectionString entries(connect_string);
  for (const auto& [key, value] : entries.Entries()) {
    if (IsKeptConnectKey(key)) text += ConnectionString::FormatEntry(key, value);
  }
  return text;
}

}  // namespace

std::shared_ptr<Connection> SiblingSupport::Open(const Descriptor& descriptor,
                                                 const std::string& source) {
  const auto connect_string = descriptor.Get("ConnectString");
  if (!connect_string) {
    throw ComError(kErrInvalidProcedureCall, source,
                   "The connection descriptor has no entry ConnectString");
  }
  auto connection = Connection::Create();
  connection->Open(*connect_string);
  return connection;
}

std::string SiblingSupport::Translate(const Descriptor& descriptor, const std::string& key) {
  const std::string language = descriptor.GetOr("LANGUAGE", "CHS");
  if (language.empty() || EqualsIgnoreCase(language, "CHS")) return key;
  try {
    ResourceLoader loader;
    loader.SetResFileBaseName("qix");
    loader.SetLanguageID(language);
    return loader.LoadString(key);
  } catch (const ComError&) {
    return key;
  }
}

std::string SiblingSupport::WithoutSecrets(const std::string& descriptor) {
  std::string text;
  const auto parsed = Descriptor::Of(descriptor);
  const Descriptor& entries = *parsed;
  for (const auto& [key, value] : entries.Entries()) {
    if (!IsKeptKey(key)) continue;
    text += ConnectionString::FormatEntry(
        key, EqualsIgnoreCase(key, "ConnectString") ? ConnectStringWithoutSecrets(value) : value);
  }
  return text;
}

}  // namespace fa
