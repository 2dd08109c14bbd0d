// The ordering that a caller may ask a list for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fa {

// The ORDER BY text for `sort`: a comma-separated list of column names of
// t_FAStatus, each optionally followed by ASC or DESC (any case, any blanks
// between). Empty gives "FNumber". Returns nothing for any other text, so
// that no caller text beyond column names and directions reaches a
// statement.
std::optional<std::string> SortClause(std::string_view sort);

}  // namespace fa
