// The rows of an executed ODBC statement, read forward with SQLGetData.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <vector>

#include "ado/Provider.h"
#include "providers/OdbcHandle.h"
#include "providers/OdbcParameters.h"

namespace fa {

class OdbcCursor : public Cursor {
 public:
  // Takes over an executed statement and the parameters it was executed
  // with. The cursor reads the first result that has columns, passing over
  // results of a batch that have none (an INSERT before the SELECT); when
  // no result has any, the cursor has no columns and no rows. Raises
  // DatabaseError.
  OdbcCursor(std::unique_ptr<const StatementHandle> statement,
             std::unique_ptr<const OdbcParameters> parameters);

  [[nodiscard]] const std::vector<ColumnInfo>& Columns() const override { return columns_; }
  bool FetchAppend(std::vector<Variant>& values) override;

  // The type that values of a column of SQL type `sql_type` come as.
  static VarType VarTypeForSqlType(SQLSMALLINT sql_type, SQLULEN precision, SQLSMALLINT scale);

 private:
  struct Column {
    SQLUSMALLINT number;
    SQLSMALLINT sql_type;
    VarType type;
  };

  static SQLSMALLINT ColumnCount(const StatementHandle& statement);
  Column Describe(SQLUSMALLINT number, ColumnInfo& info) const;
  [[nodiscard]] Variant Read(const Column& column) const;
  template <typename T>
  [[nodiscard]] Variant ReadFixed(const Column& column, SQLSMALLINT c_type) const;
  [[nodiscard]] Variant ReadText(const Column& column) const;
  [[nodiscard]] Variant ReadBytes(const Column& column) const;

  std::unique_ptr<const StatementHandle> statement_;
  std::unique_ptr<const OdbcParameters> parameters_;  // kept for drivers that read them late
  std::vector<ColumnInfo> columns_;
  std::vector<Column> described_;
  bool at_end_ = false;
};

}  // namespace fa
