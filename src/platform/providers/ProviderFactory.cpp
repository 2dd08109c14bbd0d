/*
 * Maps a connection string to one of three provider objects, or throws when no entry fits.
 */
#include "platform/providers/ProviderFactory.h"

#include "platform/ConnectionString.h"
#include "platform/providers/OdbcProvider.h"
#include "platform/providers/PostgresProvider.h"
#include "platform/providers/SqliteProvider.h"

namespace fa {

namespace {

// The low 16 bits, 0x0E7A, are the decimal 3706.
constexpr std::int32_t kErrProviderNotFound = static_cast<std::int32_t>(0x800A0E7A);

}  // namespace

Provider& ProviderFactory::ForConnectString(const std::string& connect_string) {
  // Each object is built on the first call and shared by later ones, so the returned reference
  // outlives the call and callers must not delete it.
  static SqliteProvider sqlite;
  static OdbcProvider odbc;
  static PostgresProvider postgres;
  const ConnectionString settings(connect_string);
  const std::string name = settings.GetOr("Provider", "");
  if (EqualsIgnoreCase(name, "SQLite")) return sqlite;
  if (EqualsIgnoreCase(name, "PostgreSQL")) return postgres;
  if (EqualsIgnoreCase(name, "MSDASQL")) return odbc;
  // Only an absent or empty provider name gets here, so an unknown name is refused even beside a
  // "Driver" entry.
  if (name.empty() && (settings.Get("Driver") || settings.Get("DSN"))) return odbc;
  throw ComError(kErrProviderNotFound, "ADODB.Connection",
                 "Provider cannot be found. It may not be properly installed." +
                     (name.empty() ? std::string(" The connection string names no provider.")
                                   : " (" + name + ")"));
}

}  // namespace fa
