// What every benchmark program needs of its surroundings: the environment
// that scripts/with-postgres.sh sets, and codes of a fixed width.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fa::bench {

// The variable's value; empty when unset.
inline std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// `value` with leading zeros up to `width` digits.
inline std::string ZeroPadded(std::int32_t value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// The native provider's connection string for `database` on the server of
// the FASTATUS_PG_* variables.
inline std::string PostgresString(const std::string& database) {
  return "Provider=PostgreSQL;host=" + Env("FASTATUS_PG_HOST") +
         ";port=" + Env("FASTATUS_PG_PORT") + ";dbname=" + database +
         ";user=" + Env("FASTATUS_PG_USER") + ";password=" + Env("FASTATUS_PG_PASSWORD");
}

}  // namespace fa::bench
