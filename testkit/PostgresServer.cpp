/*
 * Turns the FASTATUS_PG_ environment variables into the connection string each kind of client
 * expects. The string builders read the environment anew on every call through Value, which makes
 * an unset variable an empty text, so callers ask Configured first. Only the libpq form passes its
 * values through the quoting helper.
 */
#include "PostgresServer.h"

#include <cstdlib>

namespace fa::testkit {

namespace {

std::string Value(const char* name) { return PostgresServer::Setting(name).value_or(""); }

std::string Quoted(const std::string& value) { return PostgresServer::QuotedConninfoValue(value); }

}  // namespace

std::optional<std::string> PostgresServer::Setting(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset, so exporting FASTATUS_PG_PORT as an empty text leaves
  // Configured false.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

bool PostgresServer::Configured() { return Setting("FASTATUS_PG_PORT").has_value(); }

std::string PostgresServer::NativeConnectString(const std::string& database) {
  return "Provider=PostgreSQL;host=" + Value("FASTATUS_PG_HOST") +
         ";port=" + Value("FASTATUS_PG_PORT") + ";dbname=" + database +
         ";user=" + Value("FASTATUS_PG_USER") + ";password=" + Value("FASTATUS_PG_PASSWORD");
}

std::string PostgresServer::OdbcConnectString(const std::string& database) {
  return "Driver=PostgreSQL Unicode;Server=" + Value("FASTATUS_PG_HOST") +
         ";Port=" + Value("FASTATUS_PG_PORT") + ";Database=" + database +
         ";UID=" + Value("FASTATUS_PG_USER") + ";PWD=" + Value("FASTATUS_PG_PASSWORD") +
         ";Protocol=7.4-1;BoolsAsChar=0";
}

std::string PostgresServer::Conninfo(const std::string& database) {
  return "host=" + Quoted(Value("FASTATUS_PG_HOST")) +
         " port=" + Quoted(Value("FASTATUS_PG_PORT")) + " dbname=" + Quoted(database) +
         " user=" + Quoted(Value("FASTATUS_PG_USER")) +
         " password=" + Quoted(Value("FASTATUS_PG_PASSWORD"));
}

std::string PostgresServer::QuotedConninfoValue(const std::string& value) {
  std::string quoted = "'";
  for (const char c : value) {
    // A backslash goes before each quote and each backslash, so a'b\c becomes 'a\'b\\c'. An empty
    // value becomes '', which keeps its keyword from taking the next word as its value.
    if (c == '\\' || c == '\'') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

}  // namespace fa::testkit
