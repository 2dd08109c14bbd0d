#include "data/Dialect.h"

#include "data/PostgresDialect.h"
#include "data/SqliteDialect.h"
#include "data/TransactSqlDialect.h"
#include "platform/ConnectionString.h"

namespace fa {

const Dialect& Dialect::ForProduct(std::string_view product_name) {
  static const TransactSqlDialect transact_sql;
  static const PostgresDialect postgres;
  static const SqliteDialect sqlite;
  if (EqualsIgnoreCase(product_name, "PostgreSQL")) return postgres;
  if (EqualsIgnoreCase(product_name.substr(0, 6), "SQLite")) return sqlite;
  return transact_sql;
}

std::string Dialect::EscapeLike(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (c == '%' || c == '_' || c == '[' || c == kLikeEscape) escaped += kLikeEscape;
    escaped += c;
  }
  return escaped;
}

}  // namespace fa
