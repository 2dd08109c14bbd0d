// The one reading of t_SystemProfile, the system settings, for every
// layer that needs a setting.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ado/Connection.h"
#include "values/Variant.h"

namespace fa {

// The FValue of the setting `key` of `category` (null stays null), or
// nothing when the table has no such row. Raises the database's error.
std::optional<Variant> QuerySystemProfile(std::shared_ptr<Connection> connection,
                                          const std::string& category, const std::string& key);
// The same reading, held to go out with the connection's next statements
// (see BoundCommand::QueryLater); what it returns reads the answer.
std::function<std::optional<Variant>()> QuerySystemProfileLater(
    std::shared_ptr<Connection> connection, const std::string& category, const std::string& key);

}  // namespace fa
