// The usage-status component for a C++ caller:
//
//   fastatus::RegisterDefaultComponents();  // once, before the first call
//   const fastatus::Statuses statuses(descriptor);
//   const std::int32_t id = statuses.Create({{"FNumber", "01"}, {"FName", "在用"}});
//   const fastatus::Row row = statuses.Detail(id);
//
// Link fastatus::fastatus (find_package(fastatus)).
#pragma once

#include "fastatus/Error.h"
#include "fastatus/Row.h"
#include "fastatus/Statuses.h"
#include "fastatus/TransactionScope.h"
#include "fastatus/Value.h"
