// PostgreSQL.
#pragma once

#include "data/Dialect.h"

namespace fa {

class PostgresDialect : public Dialect {
 public:
  [[nodiscard]] std::string Name() const override { return "PostgreSQL"; }
  [[nodiscard]] std::string IsolationStatement(bool read_uncommitted) const override;
  [[nodiscard]] std::string PrefixCondition(std::string_view column) const override;
  [[nodiscard]] const char* SchemaScript() const override;
  [[nodiscard]] std::vector<BoundStatement> RenumberStatements(
      const SubtreeRenumbering& change) const override;
  [[nodiscard]] std::string RepairStatements(std::string_view table_name) const override;
  [[nodiscard]] BoundStatement ChangeStatement(const ChangeContext& context) const override;
  // fastatus_write_log() of the schema writes the entry in a subtransaction
  // of its own.
  [[nodiscard]] std::optional<SafeLogEntry> SafeLogEntryStatements() const override {
    return SafeLogEntry{"SELECT fastatus_write_log(?, ?, ?, ?, ?, ?, ?)",
                        "SELECT to_regprocedure('fastatus_write_log(integer, varchar, integer, "
                        "varchar, varchar, varchar, text)') IS NOT NULL"};
  }
  // Under READ COMMITTED two writers could each pass a test for a code or a
  // parent that the other is about to change; SHARE ROW EXCLUSIVE conflicts
  // with itself and with writes, not with reads.
  [[nodiscard]] std::string WriteLockStatement(std::string_view table_name) const override {
    return "LOCK TABLE " + std::string(table_name) + " IN SHARE ROW EXCLUSIVE MODE";
  }
};

}  // namespace fa
