// A session on an ODBC data source.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ado/InTurnSession.h"
#include "providers/OdbcHandle.h"
#include "providers/SqlBatch.h"

namespace fa {

class OdbcParameters;

class OdbcSession : public InTurnSession {
 public:
  // Connects under `environment` with an ODBC connection string
  // ("Driver=...;..." or "DSN=...;..."), never prompting. Raises
  // DatabaseError when the driver cannot connect.
  OdbcSession(std::shared_ptr<const EnvironmentHandle> environment,
              std::string_view connect_string);

  std::unique_ptr<Cursor> Query(std::string_view sql,
                                const std::vector<BoundParameter>& params) override;
  // Rows counted are those of results without columns: a SELECT in the
  // batch changes nothing. For a driver that runs one statement per call
  // the batch is split (see SplitBatch) and the parameters handed out to
  // the statements in the order of their markers.
  std::int64_t Execute(std::string_view sql, const std::vector<BoundParameter>& params) override;

  // ODBC has no way to ask for the write lock at once, so `for_writing`
  // changes nothing here but for the SQLite driver (BEGIN IMMEDIATE).
  void Begin(bool for_writing) override;
  void Commit() override;
  void Rollback() override;
  [[nodiscard]] bool InTransaction() const override { return in_transaction_; }

  [[nodiscard]] std::string ProductName() override { return product_name_; }
  [[nodiscard]] std::map<std::string, Variant> Properties() override;

  [[nodiscard]] bool Healthy() const override { return !connection_->Link().Lost(); }
  [[nodiscard]] bool FailureEndsTransaction() const override { return failure_spoils_transaction_; }

 private:
  // Runs `sql` on a new statement: directly when there are no parameters,
  // else prepared with the parameters bound. `parameters` must outlive the
  // statement's execution.
  std::unique_ptr<const StatementHandle> Run(std::string_view sql, OdbcParameters& parameters);
  // Run, without keeping track of failures in the transaction.
  std::unique_ptr<const StatementHandle> RunUnwatched(std::string_view sql,
                                                      OdbcParameters& parameters);
  // Runs one statement (or batch, where the driver takes them) and returns
  // the count of its last result that has one, read as `kind` says (see
  // RowCountOf); -1 when it tells none.
  std::int64_t RunForCount(std::string_view sql, const std::vector<BoundParameter>& params,
                           RowCount kind);
  // SQLExecDirect and SQLPrepare in the text form the driver takes.
  void RollbackQuietly();
  SQLRETURN ExecDirect(SQLHSTMT statement, std::string_view sql) const;
  SQLRETURN Prepare(SQLHSTMT statement, std::string_view sql) const;
  void SetAutocommit(bool on);
  void EndTransaction(SQLSMALLINT completion);
  std::string InfoText(SQLUSMALLINT info_type);
  SQLUINTEGER InfoMask(SQLUSMALLINT info_type);

  std::shared_ptr<const ConnectionHandle> connection_;
  std::string product_name_;
  bool one_statement_per_call_ = false;
  bool narrow_statement_text_ = false;
  // Transactions as statements in autocommit mode rather than through the
  // driver's autocommit switch (the SQLite driver).
  bool explicit_transactions_ = false;
  // That BEGIN waits in pending_begin_ until the transaction's first
  // statement sends it; with the driver's switch nothing waits, and a read
  // ahead of the locks is held as any other.
  bool in_transaction_ = false;
  // PostgreSQL ends a transaction in which a statement failed, unless the
  // failure is undone back to a savepoint: its commit must then fail.
  bool failure_spoils_transaction_ = false;
  bool transaction_spoilt_ = false;
};

}  // namespace fa
