// PostgreSQL.
#pragma once

#include "data/Dialect.h"

namespace fa {

class PostgresDialect : public Dialect {
 public:
  [[nodiscard]] std::string Name() const override { return "PostgreSQL"; }
  [[nodiscard]] std::string IsolationStatement(bool read_uncommitted) const override;
  [[nodiscard]] const char* SchemaScript() const override;
};

}  // namespace fa
