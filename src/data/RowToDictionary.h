// The current row of a recordset as a keyed dictionary.
#pragma once

#include <memory>

#include "ado/Recordset.h"
#include "interfaces/PropertyDictionary.h"

namespace fa {

// One entry per field, keyed by the field's name as the recordset reports
// it; text values lose every line feed and carriage return, other values
// are stored as they are. Empty when the recordset has no rows. The
// recordset is neither moved nor closed.
std::shared_ptr<PropertyDictionary> RowToDictionary(const Recordset& recordset);

}  // namespace fa
