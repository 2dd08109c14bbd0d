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

#include "outside/PropertyDictionary.h"
#include "platform/ComError.h"
#include "platform/ComponentRegistry.h"
#include "platform/Recordset.h"
#include "platform/TransactionScope.h"
#include "platform/Variant.h"
#include "siblings/DefaultComponents.h"
#include "status/StatusInfo.h"
#include "status/StatusUpdate.h"
