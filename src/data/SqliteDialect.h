// SQLite.
#pragma once

#include "data/Dialect.h"

namespace fa {

class SqliteDialect : public Dialect {
 public:
  [[nodiscard]] std::string Name() const override { return "SQLite"; }
  [[nodiscard]] std::string IsolationStatement(bool read_uncommitted) const override;
  [[nodiscard]] const char* SchemaScript() const override;
};

}  // namespace fa
