// Every status at once, for the tools that look at the whole tree.
#pragma once

#include <memory>
#include <string>

#include "ado/Recordset.h"

namespace fa {

// Every status (the row with FID 0 aside) with every column, held in
// memory, in code order: StatusInfo::GetList with `dsn`, so the caller needs
// the right to read. Raises what GetList raises.
std::shared_ptr<Recordset> ReadWholeTree(const std::string& dsn);

}  // namespace fa
