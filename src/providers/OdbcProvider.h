// The provider for ODBC data sources: what ADO reaches through MSDASQL.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ado/Provider.h"

namespace fa {

class OdbcProvider : public Provider {
 public:
  // Connects with `connect_string` ("Driver=...;..." or "DSN=...;...")
  // after removing ADO's "Provider=MSDASQL" entry, which no ODBC driver
  // knows. Sessions share the process's one ODBC environment.
  std::unique_ptr<Session> Open(const std::string& connect_string) override;

  // `connect_string` without its "Provider=MSDASQL" entries (any case,
  // with or without a version suffix as in "MSDASQL.1"), the other entries
  // left exactly as written.
  static std::string DriverConnectString(std::string_view connect_string);
};

}  // namespace fa
