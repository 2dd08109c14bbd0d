#include "data/SqliteDialect.h"

#include "SchemaScripts.h"

namespace fa {

std::string SqliteDialect::IsolationStatement(bool /*read_uncommitted*/) const {
  // A connection in WAL mode reads only committed data, and dirty reads
  // exist only between connections of one shared cache, which the provider
  // never uses: both levels need no statement.
  return {};
}

const char* SqliteDialect::SchemaScript() const { return schema::k_sqlite; }

}  // namespace fa
