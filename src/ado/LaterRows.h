// The rows of a statement held until they are needed (Session::QueryLater):
// a call sends the statements it can ahead of the checks that come first,
// and reads each answer in the order the checks go.
#pragma once

#include <memory>

#include "ado/Connection.h"
#include "ado/Recordset.h"

namespace fa {

class LaterRows {
 public:
  LaterRows(std::shared_ptr<Connection> connection, std::shared_ptr<LaterResult> result);

  // The rows, as a client-side recordset; the first call sends what is held
  // if the statement has not run yet. Raises the statement's failure, or
  // that of a statement held before it (recorded in the connection's
  // Errors as every failure is).
  [[nodiscard]] std::shared_ptr<Recordset> Get();
  // Whether the statement has run (its rows or failure are in).
  [[nodiscard]] bool HasRun() const { return result_->done; }

 private:
  std::shared_ptr<Connection> connection_;
  std::shared_ptr<LaterResult> result_;
  std::shared_ptr<Recordset> rows_;
};

}  // namespace fa
