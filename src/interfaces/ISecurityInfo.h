// The security component ("OrvBase.SecurityInfo").
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "values/Variant.h"

namespace fa {

class ISecurityInfo : public Object {
 public:
  // Checks that the user the descriptor names holds `right_mask` for the
  // subsystem and object type codes. With `raise_error` a missing right
  // raises ComError with `source`; returns whether the right is held.
  virtual bool AccessCheck(const std::string& descriptor, std::int32_t subsystem,
                           std::int32_t object_type, std::int32_t right_mask, bool raise_error,
                           const std::string& source) = 0;
  // The same check, with its statement held to go out with the caller's
  // next ones when a transaction is open (at once otherwise). What it
  // returns looks at the answer, raising and returning as AccessCheck
  // does; call it before using anything read after the check.
  //
  // With `before_locks` (for a call that changes data), nothing the caller
  // sends after the check waits for a lock, takes one or writes while the
  // right is missing: the check runs ahead of a transaction that has not
  // begun on the server, and otherwise goes with a statement that fails
  // in the database when the right is missing, so that the database skips
  // what follows it. That failure spoils the caller's transaction, as a
  // refused change dooms it anyway; the refusal is still what the returned
  // function raises.
  virtual std::function<bool()> AccessCheckLater(const std::string& descriptor,
                                                 std::int32_t subsystem, std::int32_t object_type,
                                                 std::int32_t right_mask, bool raise_error,
                                                 const std::string& source, bool before_locks) = 0;
};

}  // namespace fa
