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

}  // namespace fa
