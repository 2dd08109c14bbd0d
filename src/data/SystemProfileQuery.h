// The one reading of t_SystemProfile, the system settings, for every
// layer that needs a setting.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ado/BoundStatement.h"
#include "ado/Connection.h"
#include "ado/Recordset.h"
#include "values/Variant.h"

namespace fa {

// The reading of the setting `key` of `category`, for a caller that runs
// or holds it itself, and the setting's FValue in its rows (null stays
// null), or nothing when the table has no such row.
BoundStatement SystemProfileStatement(const std::string& category, const std::string& key);
std::optional<Variant> SystemProfileIn(Recordset& rows);
// That reading, run now. Raises the database's error.
std::optional<Variant> QuerySystemProfile(std::shared_ptr<Connection> connection,
                                          const std::string& category, const std::string& key);

}  // namespace fa
