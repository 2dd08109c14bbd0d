// The native PostgreSQL provider over libpq.
// Connection string: "Provider=PostgreSQL;host=...;port=...;dbname=...;
// user=...;password=..." with any other libpq keyword; a value in braces
// may hold ";".
#pragma once

#include <string>
#include <string_view>

#include "ado/Provider.h"

namespace fa {

class PostgresProvider : public Provider {
 public:
  std::unique_ptr<Session> Open(const std::string& connect_string) override;

  // The libpq conninfo for a connection string: the Provider entry dropped,
  // keywords in lower case, every value quoted so that none can add a
  // keyword, and client_encoding UTF8 unless one is given. Raises
  // DatabaseError (SQLSTATE 08001) for a key that is no keyword.
  static std::string ConninfoFor(std::string_view connect_string);
};

}  // namespace fa
