// SQLite.
#pragma once

#include "data/Dialect.h"

namespace fa {

class SqliteDialect : public Dialect {
 public:
  [[nodiscard]] std::string Name() const override { return "SQLite"; }
  // Gives an empty text for either level, so a caller must be ready for no statement.
  [[nodiscard]] std::string IsolationStatement(bool read_uncommitted) const override;
  [[nodiscard]] const char* SchemaScript() const override;
  [[nodiscard]] std::vector<BoundStatement> RenumberStatements(
      const SubtreeRenumbering& change) const override;
  // Parents are repaired before the FDetail flags, because the flags are worked out from
  // FParentID.
  [[nodiscard]] std::string RepairStatements(std::string_view table_name) const override;
  [[nodiscard]] BoundStatement ChangeStatement(const ChangeContext& context) const override;
  // Empties t_FAStatusChange, which holds the row that ChangeStatement writes.
  [[nodiscard]] std::string EndChangeStatement() const override;
};

}  // namespace fa
