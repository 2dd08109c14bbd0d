// The access check that opens every public method.
#pragma once

#include <cstdint>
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
// whether the descriptor's user holds `right_mask`. Outside a transaction
// the question is answered now, raising the component's refusal (with
// `source`) when the right is missing. Inside one, the component's
// statement is held to go out with the caller's next statements, and its
// answer becomes a gate of the transaction (TransactionGate): it is judged
// before anything read after it is handed out, and before the transaction
// ends. With `before_locks` nothing sent after the question waits for a
// lock, takes one or writes unless the right is held: the question runs
// ahead of the transaction's BEGIN where that still waits, and is followed
// by the component's guard otherwise (see AccessQuestion). Raises the
// component's creation error at once.
void HoldAccessCheck(const CDataSource& data_source, std::int32_t subsystem,
                     std::int32_t object_type, std::int32_t right_mask, const std::string& source,
                     bool before_locks);

}  // namespace fa
