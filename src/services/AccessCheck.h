// The access check that opens every public method.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "data/CDataSource.h"

namespace fa {

// The subsystem and object codes under which usage-status rights are kept.
inline constexpr std::int32_t kAccessSubsystem = 30;
inline constexpr std::int32_t kAccessObjectType = 1;

// The rights of the six methods.
inline constexpr std::int32_t kRightRead = 0x200000;
inline constexpr std::int32_t kRightCreate = 0x20000;
inline constexpr std::int32_t kRightModify = 0x400000;
inline constexpr std::int32_t kRightDelete = 0x10000;

// Asks the security component, created in the current call's context,
// whether the descriptor's user holds `right_mask`. Inside a transaction
// the question goes out with the caller's next statements; what is
// returned looks at the answer, and raises the security component's error
// (with `source`) when the right is missing, true otherwise. With
// `before_locks` nothing sent after the question waits for a lock, takes
// one or writes unless the right is held (ISecurityInfo::AccessCheckLater).
// Raises the component's creation error at once.
std::function<bool()> HoldAccessCheck(const CDataSource& data_source, std::int32_t subsystem,
                                      std::int32_t object_type, std::int32_t right_mask,
                                      const std::string& source, bool before_locks);

}  // namespace fa
