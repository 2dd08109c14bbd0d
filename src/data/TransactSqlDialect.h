// Microsoft SQL Server.
#pragma once

#include "data/Dialect.h"

namespace fa {

class TransactSqlDialect : public Dialect {
 public:
  [[nodiscard]] std::string Name() const override { return "Transact-SQL"; }
  [[nodiscard]] std::string IsolationStatement(bool read_uncommitted) const override;
  [[nodiscard]] const char* SchemaScript() const override;
  // Takes codes, levels and parents from change.rewrites instead of working them out in SQL; with
  // no rewrites the single statement has an empty text.
  [[nodiscard]] std::vector<BoundStatement> RenumberStatements(
      const SubtreeRenumbering& change) const override;
  [[nodiscard]] std::string RepairStatements(std::string_view table_name) const override;
  [[nodiscard]] BoundStatement ChangeStatement(const ChangeContext& context) const override;
  [[nodiscard]] std::string EndChangeStatement() const override;
  // TOP, which stands right after the query's SELECT.
  [[nodiscard]] std::string FirstRows(std::string_view query, std::int64_t count) const override;
  // Binds table name, seed and increment, in that order. The first call stores the seed itself and
  // later ones add the increment: seed 100 with increment 5 gives 100, then 105.
  [[nodiscard]] std::string MoveKeyCounterStatement() const override;
};

}  // namespace fa
