// The data source that the component works through: connections from the
// descriptor's connection string, at the isolation level of the caller's
// kind (reading classes read uncommitted, writing classes read committed).
#pragma once

#include <memory>
#include <string>

#include "data/CParse.h"
#include "data/Dialect.h"
#include "platform/Connection.h"

namespace fa {

class CDataSource {
 public:
  CDataSource() = default;
  CDataSource(const CDataSource&) = delete;
  CDataSource& operator=(const CDataSource&) = delete;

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

  // The dialect of the database that `connection` reaches.
  [[nodiscard]] static const Dialect& DialectOf(fa::Connection& connection);

 private:
  const CParse& Parser() const;

  bool is_read_only_ = false;
};

}  // namespace fa
