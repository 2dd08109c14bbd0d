// Chooses the provider that a connection string names.
#pragma once

#include <string>

#include "platform/Provider.h"

namespace fa {

class ProviderFactory {
 public:
  // "Provider=SQLite" gives the native SQLite provider, "Provider=PostgreSQL"
  // the native PostgreSQL one; "Provider=MSDASQL", or no provider with a
  // "Driver" or "DSN" entry, gives ODBC. Raises ComError 3706 for any other.
  static Provider& ForConnectString(const std::string& connect_string);
};

}  // namespace fa
