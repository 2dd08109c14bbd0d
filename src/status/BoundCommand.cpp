/*
 * Builds text commands and appends unnamed input parameters to them. Having no names, the
 * parameters fill the markers in the order of the Bind calls, so callers bind in the order of the
 * text.
 */
#include "status/BoundCommand.h"

#include "platform/AdoConstants.h"

namespace fa {

std::shared_ptr<Command> TextCommand(std::shared_ptr<Connection> connection, std::string text) {
  auto command = Command::Create();
  command->SetActiveConnection(std::move(connection));
  command->SetCommandType(ado::adCmdText);
  command->SetCommandText(std::move(text));
  return command;
}

// The declared size is the length in bytes plus 2, so it is never 0: "1.01" declares 6, an empty
// value 2.
void Bind(Command& command, const std::string& value) {
  command.GetParameters().Append(
      Command::CreateParameter("", ado::adVarChar, ado::adParamInput,
                               static_cast<std::int32_t>(value.size()) + 2, Variant(value)));
}

void Bind(Command& command, std::int32_t id) {
  command.GetParameters().Append(
      Command::CreateParameter("", ado::adInteger, ado::adParamInput, 0, Variant(id)));
}

std::shared_ptr<Command> IdCommand(std::shared_ptr<Connection> connection, std::string text,
                                   std::int32_t id) {
  auto command = TextCommand(std::move(connection), std::move(text));
  Bind(*command, id);
  return command;
}

}  // namespace fa
