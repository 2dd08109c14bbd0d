// The values of a statement's parameters in the forms ODBC reads them from.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <vector>

#include "ado/Provider.h"
#include "providers/OdbcHandle.h"

namespace fa {

class OdbcParameters {
 public:
  // Converts each parameter by the type of its value; a null or empty value
  // becomes SQL NULL of the SQL type its ADO type stands for. Raises
  // DatabaseError (SQLSTATE 07006) for a value no SQL type can take (an
  // object or an array of values) and for a date out of range.
  explicit OdbcParameters(const std::vector<BoundParameter>& parameters);

  OdbcParameters(const OdbcParameters&) = delete;
  OdbcParameters& operator=(const OdbcParameters&) = delete;

  // Binds the values as input parameters 1..n of `statement`. The driver
  // reads them when the statement executes, so this object must outlive
  // that. Raises DatabaseError, with SQLSTATE 07002 when the statement has
  // more markers than there are values.
  void BindTo(const StatementHandle& statement);

  [[nodiscard]] bool Empty() const { return slots_.empty(); }

 private:
  // One parameter: its value's bytes in the C type, and how to declare it.
  struct Slot {
    SQLSMALLINT c_type = SQL_C_CHAR;
    SQLSMALLINT sql_type = SQL_VARCHAR;
    SQLULEN column_size = 1;
    SQLSMALLINT decimal_digits = 0;
    std::vector<unsigned char> bytes;
    SQLLEN indicator = 0;  // the value's length in bytes, or SQL_NULL_DATA
  };

  static Slot SlotFor(const BoundParameter& parameter);
  static Slot NullSlot(const BoundParameter& parameter);

  std::vector<Slot> slots_;  // never resized once made: the driver holds pointers into it
};

}  // namespace fa
