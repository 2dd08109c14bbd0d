// The data source that the component works through: connections from the
// descriptor's connection string, at the isolation level of the caller's
// kind (reading classes read uncommitted, writing classes read committed).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ado/Connection.h"
#include "data/CParse.h"
#include "data/Dialect.h"
#include "interfaces/PropertyDictionary.h"
#include "runtime/SharedPropertyGroupManager.h"

namespace fa {

class CDataSource {
 public:
  CDataSource() = default;
  CDataSource(const CDataSource&) = delete;
  CDataSource& operator=(const CDataSource&) = delete;

  // A data source on `descriptor`, parsed here once: the one way a caller
  // that holds descriptor text builds one. Raises the parser's error (457
  // for a key given twice).
  static std::unique_ptr<CDataSource> For(std::string_view descriptor, bool read_only = false);

  // The parser of the current descriptor; set by the creator right away.
  std::shared_ptr<CParse> ParseObject;

  void SetIsReadOnly(bool new_value) { is_read_only_ = new_value; }
  [[nodiscard]] bool IsReadOnly() const { return is_read_only_; }

  // The descriptor's connection string. Raises ComError 5 when absent.
  [[nodiscard]] std::string ConnectString() const;

  // A newly opened connection on every call: client-side cursors, no
  // command time limit, and the isolation level set. Raises the parser's or
  // the database's error.
  [[nodiscard]] std::shared_ptr<fa::Connection> Connection() const;

  // Data type catalogue: what t_DataTypeInfo says of an ADO type id, read
  // once per process and product (descriptor's "DBMS Name" and "DBMS
  // Version") into a shared property group; type 72 is read again on every
  // request. A request that meets a load in progress waits for it, and a
  // load that failed is tried again by the next request.

  // Loads the rows of `data_type_id` (every row when 0 or less) into the
  // group, each at the position of its type id. Raises the database's error.
  void LoadDataTypeInfo(SharedPropertyGroup& group, std::int32_t data_type_id) const;
  // The actual type of `data_type`, or 0 when `precision` exceeds the
  // type's maximum (then nothing else changes). Clamps `scale` to the type's
  // limits and sets `actual_size` and `bind_type`. Raises when the catalogue
  // has no row for the type.
  std::int32_t GetActualType(std::int32_t data_type, std::int32_t precision, std::int32_t& scale,
                             std::int32_t& actual_size, std::int32_t& bind_type) const;
  // The column type text, such as varchar(80); empty when `precision`
  // exceeds the type's maximum. May change `precision` and `scale`; sets
  // the three others.
  std::string GetTypeName(std::int32_t data_type, std::int32_t& precision, std::int32_t& scale,
                          std::int32_t& actual_type, std::int32_t& actual_size,
                          std::int32_t& bind_type) const;
  [[nodiscard]] std::int32_t GetBindType(std::int32_t data_type) const;

  // Database product information, read once per process and product
  // (descriptor's "DBMS Name" and "DBMS Version") into a shared property
  // group. A getter whose load fails gives false, 0 or the empty text and
  // the next request loads again; ProcSupported raises the load's error.
  // Every one raises the parser's error when the descriptor lacks the
  // product's name or version.

  // The descriptor's product name (not the cache).
  [[nodiscard]] std::string DBMSName() const;
  [[nodiscard]] std::string DBMSVersion() const;
  [[nodiscard]] bool MultipleResults() const;
  [[nodiscard]] bool LikeEscapeClause() const;
  [[nodiscard]] bool IEF() const;
  [[nodiscard]] std::int32_t NumericFunctions() const;
  [[nodiscard]] std::int32_t StringFunctions() const;
  [[nodiscard]] std::int32_t SystemFunctions() const;
  [[nodiscard]] std::int32_t DateTimeFunctions() const;
  // Whether t_SupportedProc lists the procedure (as loaded first in the
  // process).
  [[nodiscard]] bool ProcSupported(const std::string& proc_name) const;
  // The descriptor names "Oracle" (exactly).
  [[nodiscard]] bool IsOracle() const;
  // Whether the error checker ("VaZozozOravad.CheckADOError") accepts one
  // of the connection's errors, or cannot be created. With `raise_error`,
  // raises that error's number with a report of every error of the
  // connection (five labelled lines each) as description. False, without
  // creating the checker, when the connection has no error.
  bool HasADOError(fa::Connection& connection, bool raise_error) const;

  // The dialect of the database that `connection` reaches.
  [[nodiscard]] static const Dialect& DialectOf(fa::Connection& connection);

 private:
  const CParse& Parser() const;
  [[nodiscard]] std::shared_ptr<PropertyDictionary> GetDataTypeInfo(std::int32_t data_type) const;
  [[nodiscard]] Variant GetDBMSInfo(const std::string& name, bool raise_error) const;
  bool LoadDBMSInfo(bool raise_error) const;

  bool is_read_only_ = false;
};

}  // namespace fa
