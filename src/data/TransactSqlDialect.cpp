#include "data/TransactSqlDialect.h"

#include "SchemaScripts.h"

namespace fa {

std::string TransactSqlDialect::IsolationStatement(bool read_uncommitted) const {
  return read_uncommitted ? "SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"
                          : "SET TRANSACTION ISOLATION LEVEL READ COMMITTED";
}

const char* TransactSqlDialect::SchemaScript() const { return schema::k_sqlserver; }

}  // namespace fa
