// The usage-status component for a C++ caller: the two public classes, the
// values and dictionaries they take and give, the error they raise, the
// transaction scope that groups calls, and the registration of the outside
// components.
//
//   fa::DefaultComponents::Register();  // once, before the first call
//   fa::StatusUpdate writer;
//   const std::int32_t id = writer.Create(dsn, *properties);
//   const auto row = fa::StatusInfo().GetDetail(dsn, id);
//
// Link fastatus::fastatus (find_package(fastatus)).
#pragma once

#include "ado/Recordset.h"
#include "components/DefaultComponents.h"
#include "interfaces/PropertyDictionary.h"
#include "runtime/ComponentRegistry.h"
#include "runtime/TransactionScope.h"
#include "status/StatusInfo.h"
#include "status/StatusUpdate.h"
#include "values/ComError.h"
#include "values/Variant.h"
