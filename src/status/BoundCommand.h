// Text commands with bound values, as the status classes run them. Ids and
// codes are bound rather than written into the text: nothing in a value can
// change the statement, and each statement is prepared once per session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Command.h"
#include "platform/Connection.h"

namespace fa {

std::shared_ptr<Command> TextCommand(std::shared_ptr<Connection> connection, std::string text);
// Appends a text parameter holding `value`.
void Bind(Command& command, const std::string& value);
// Appends an integer parameter holding `id`.
void Bind(Command& command, std::int32_t id);
// A text command with `id` bound to its one marker.
std::shared_ptr<Command> IdCommand(std::shared_ptr<Connection> connection, std::string text,
                                   std::int32_t id);

}  // namespace fa
