// A text command whose values are bound, never written into its text:
// nothing in a value can change what the statement does, and a session
// prepares each text once. Every layer builds its statements this way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ado/BoundStatement.h"
#include "ado/Command.h"
#include "ado/Connection.h"
#include "ado/HeldRows.h"
#include "ado/Recordset.h"

namespace fa {

class BoundCommand {
 public:
  // A command of type adCmdText on `connection`.
  BoundCommand(std::shared_ptr<Connection> connection, std::string text);
  // The same, with `statement`'s text and its values bound in order.
  BoundCommand(std::shared_ptr<Connection> connection, const BoundStatement& statement);

  // Binds the next marker, in the order of the markers: a text as adVarChar,
  // an integer as adInteger, a value as text or integer by what it holds.
  BoundCommand& Bind(const std::string& text);
  BoundCommand& Bind(std::int32_t number);
  BoundCommand& Bind(const Variant& value);
  // Binds `value` declared with an ADO type and size (what a null takes).
  BoundCommand& Bind(const Variant& value, std::int32_t type, std::int32_t size);

  // Gives the command another text and no values; the connection stays.
  BoundCommand& Reset(std::string text);
  // The same with `statement`'s text, its values bound in order.
  BoundCommand& Reset(const BoundStatement& statement);

  // Runs the statement. Query returns its rows; Run the rows it changed
  // (-1 when it tells none). Raise the database's error.
  [[nodiscard]] std::shared_ptr<Recordset> Query() const;
  std::int64_t Run() const;
  // The same, held until the answer is needed (see Session::Hold), so
  // that statements that do not wait for each other share one exchange
  // with the server: HoldQuery's rows come from HeldRows::Get, HoldRun
  // runs for its effect and raises its failure at the next command.
  [[nodiscard]] HeldRows HoldQuery() const;
  void HoldRun() const;
  // A read that neither waits for a lock nor makes anything wait
  // (HeldKind::kRowsAheadOfLocks); its rows come as HoldQuery's do.
  [[nodiscard]] HeldRows HoldQueryAheadOfLocks() const;

  // The command itself, for a caller that opens its own recordset on it.
  [[nodiscard]] Command& Get() const { return *command_; }

 private:
  std::shared_ptr<Command> command_;
};

}  // namespace fa
