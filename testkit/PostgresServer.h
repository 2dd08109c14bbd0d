// The PostgreSQL server that FASTATUS_PG_HOST, _PORT, _USER and _PASSWORD
// name: the test command starts one of its own (scripts/with-postgres.sh)
// and sets them; the benchmarks use whichever they name.
#pragma once

#include <optional>
#include <string>

namespace fa::testkit {

class PostgresServer {
 public:
  // An environment variable's value; none when unset or empty.
  static std::optional<std::string> Setting(const char* name);
  // Whether the variables name a server.
  static bool Configured();

  // How each client reaches `database` there: our native provider, the
  // psqlODBC driver, libpq itself.
  static std::string NativeConnectString(const std::string& database);
  static std::string OdbcConnectString(const std::string& database);
  static std::string Conninfo(const std::string& database);

  // A value of a libpq connection string, quoted so that no value can hold
  // a blank or a quote that ends it.
  static std::string QuotedConninfoValue(const std::string& value);
};

}  // namespace fa::testkit
