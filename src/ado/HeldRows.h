// The rows of a held statement (Session::Hold), read when they are needed:
// a call sends the statements it can ahead of the checks that come first,
// and reads each answer in the order the checks go.
#pragma once

#include <memory>

#include "ado/Connection.h"
#include "ado/Recordset.h"

namespace fa {

class HeldRows {
 public:
  HeldRows(std::shared_ptr<Connection> connection, std::shared_ptr<HeldAnswer> answer);

  // The rows, as a client-side recordset; the first call sends what is held
  // if the statement has not run yet. The transaction's gates (its access
  // check) whose answers are in are passed before the rows or a failure
  // is handed out. Raises a gate's refusal, the statement's failure, or
  // that of a statement held before it (recorded in the connection's
  // Errors as every failure is).
  [[nodiscard]] std::shared_ptr<Recordset> Get();
  // The same, without passing the gates: for the gate's own answer.
  [[nodiscard]] std::shared_ptr<Recordset> GetUngated();
  // Whether the statement has run (its rows or failure are in).
  [[nodiscard]] bool HasRun() const { return answer_->done; }

 private:
  std::shared_ptr<Connection> connection_;
  std::shared_ptr<HeldAnswer> answer_;
  std::shared_ptr<Recordset> rows_;
};

}  // namespace fa
