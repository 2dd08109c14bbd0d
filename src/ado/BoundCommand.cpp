/*
 * Collects a statement's text and values in a Command and runs it. Each Bind ends in the overload
 * that appends one input parameter, and Query, Run and the Hold methods hand text and parameters
 * on to the connection's session. Running does not use the parameters up: a second run sends the
 * same values until Reset empties the list.
 */
#include "ado/BoundCommand.h"

#include <algorithm>
#include <utility>

#include "ado/AdoConstants.h"

namespace fa {

BoundCommand::BoundCommand(std::shared_ptr<Connection> connection, std::string text)
    : command_(Command::Create()) {
  command_->SetActiveConnection(std::move(connection));
  command_->SetCommandType(ado::adCmdText);
  command_->SetCommandText(std::move(text));
}

BoundCommand::BoundCommand(std::shared_ptr<Connection> connection, const BoundStatement& statement)
    : BoundCommand(std::move(connection), std::string()) {
  // The constructor delegated to has set only an empty text; the real text and the values come
  // from here.
  Reset(statement);
}

BoundCommand& BoundCommand::Reset(const BoundStatement& statement) {
  Reset(statement.text);
  for (const Variant& value : statement.parameters) Bind(value);
  return *this;
}

BoundCommand& BoundCommand::Bind(const std::string& text) {
  // The size only declares a null; a text is sent whole whatever it says.
  const auto size = static_cast<std::int32_t>(std::max<std::size_t>(text.size(), 1));
  // "abc" is declared with size 3, an empty text with size 1.
  return Bind(Variant(text), ado::adVarChar, size);
}

BoundCommand& BoundCommand::Bind(std::int32_t number) {
  return Bind(Variant(number), ado::adInteger, 4);
}

BoundCommand& BoundCommand::Bind(const Variant& value) {
  return value.IsText() ? Bind(value.Text()) : Bind(value, ado::adInteger, 4);
}

BoundCommand& BoundCommand::Bind(const Variant& value, std::int32_t type, std::int32_t size) {
  command_->GetParameters().Append(
      Command::CreateParameter("", type, ado::adParamInput, size, value));
  return *this;
}

BoundCommand& BoundCommand::Reset(std::string text) {
  // Old parameters must go before new ones are bound: they would otherwise keep the first markers.
  // Deleting from the end moves no other parameter.
  Parameters& parameters = command_->GetParameters();
  while (parameters.Count() > 0) parameters.Delete(parameters.Count() - 1);
  command_->SetCommandText(std::move(text));
  return *this;
}

std::shared_ptr<Recordset> BoundCommand::Query() const { return command_->Execute(); }

std::int64_t BoundCommand::Run() const {
  std::int64_t records_affected = -1;
  // Passing the pointer is what makes Command::Execute run for the count; it then returns no
  // recordset.
  command_->Execute(&records_affected);
  return records_affected;
}

HeldRows BoundCommand::HoldQuery() const {
  return HeldRows(command_->ActiveConnection(), command_->Hold(HeldKind::kRows));
}

void BoundCommand::HoldRun() const { command_->Hold(HeldKind::kEffect); }

HeldRows BoundCommand::HoldQueryAheadOfLocks() const {
  return HeldRows(command_->ActiveConnection(), command_->Hold(HeldKind::kRowsAheadOfLocks));
}

}  // namespace fa
