// The current row of a recordset as a keyed dictionary.
#pragma once

#include <memory>

#include "outside/PropertyDictionary.h"
#include "platform/Recordset.h"

namespace fa {

// One entry per field, keyed by the field's name as the recordset reports
// it; text values lose every line feed and carriage return, other values
// are stored as they are. Empty when the recordset has no rows. The
// recordset is neither moved nor closed.
std::shared_ptr<PropertyDictionary> RowToDictionary(const Recordset& recordset);

}  // namespace fa
