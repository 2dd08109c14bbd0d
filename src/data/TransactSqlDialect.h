// Microsoft SQL Server.
#pragma once

#include "data/Dialect.h"

namespace fa {

class TransactSqlDialect : public Dialect {
 public:
  [[nodiscard]] std::string Name() const override { return "Transact-SQL"; }
  [[nodiscard]] std::string IsolationStatement(bool read_uncommitted) const override;
  [[nodiscard]] const char* SchemaScript() const override;
};

}  // namespace fa
