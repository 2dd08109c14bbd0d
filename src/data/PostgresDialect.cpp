#include "data/PostgresDialect.h"

#include "SchemaScripts.h"

namespace fa {

std::string PostgresDialect::IsolationStatement(bool read_uncommitted) const {
  // SET SESSION CHARACTERISTICS may run inside an open transaction (a
  // connection that joined one); PostgreSQL reads READ UNCOMMITTED as READ
  // COMMITTED.
  return read_uncommitted
             ? "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"
             : "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ COMMITTED";
}

const char* PostgresDialect::SchemaScript() const { return schema::k_postgresql; }

}  // namespace fa
