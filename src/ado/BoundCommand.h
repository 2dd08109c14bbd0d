// A text command whose values are bound, never written into its text:
// nothing in a value can change what the statement does, and a session
// prepares each text once. Every layer builds its statements this way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ado/Command.h"
#include "ado/Connection.h"
#include "ado/LaterRows.h"
#include "ado/Recordset.h"

namespace fa {

class BoundCommand {
 public:
  // A command of type adCmdText on `connection`.
  BoundCommand(std::shared_ptr<Connection> connection, std::string text);

  // Binds the next marker, in the order of the markers: a text as adVarChar,
  // an integer as adInteger, a value as text or integer by what it holds.
  BoundCommand& Bind(const std::string& text);
  BoundCommand& Bind(std::int32_t number);
  BoundCommand& Bind(const Variant& value);
  // Binds `value` declared with an ADO type and size (what a null takes).
  BoundCommand& Bind(const Variant& value, std::int32_t type, std::int32_t size);

  // Gives the command another text and no values; the connection stays.
  BoundCommand& Reset(std::string text);

  // Runs the statement. Query returns its rows; Run the rows it changed
  // (-1 when it tells none). Raise the database's error.
  [[nodiscard]] std::shared_ptr<Recordset> Query() const;
  std::int64_t Run() const;
  // The same, held until the answer is needed (see Session::QueryLater),
  // so that statements that do not wait for each other share one exchange
  // with the server: QueryLater's rows come from LaterRows::Get, RunLater
  // runs for its effect and raises its failure at the next command.
  [[nodiscard]] LaterRows QueryLater() const;
  void RunLater() const;
  // A read that neither waits for a lock nor makes anything wait (see
  // Session::QueryAhead); its rows come as QueryLater's do.
  [[nodiscard]] LaterRows QueryAhead() const;

  // The command itself, for a caller that opens its own recordset on it.
  [[nodiscard]] Command& Get() const { return *command_; }

 private:
  std::shared_ptr<Command> command_;
};

}  // namespace fa
