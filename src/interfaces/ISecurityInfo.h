// The security component ("OrvBase.SecurityInfo").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ado/BoundStatement.h"
#include "ado/Recordset.h"
#include "values/Variant.h"

namespace fa {

// The access check as statements, for a caller that sends them with its
// own (held in its transaction) instead of waiting for the answer first.
struct AccessQuestion {
  // Reads the user's rights; AccessVerdict judges its rows.
  BoundStatement rights;
  // Fails in the database unless the right is held, so that the database
  // skips what the caller sends after it: for a call that changes data and
  // cannot ask ahead of its transaction's locks. The failure spoils the
  // caller's transaction, as a refused change dooms it anyway.
  BoundStatement guard;
};

class ISecurityInfo : public Object {
 public:
  // Checks that the user the descriptor names holds `right_mask` for the
  // subsystem and object type codes. With `raise_error` a missing right
  // raises ComError with `source`; returns whether the right is held.
  virtual bool AccessCheck(const std::string& descriptor, std::int32_t subsystem,
                           std::int32_t object_type, std::int32_t right_mask, bool raise_error,
                           const std::string& source) = 0;
  // The same check as statements to hold, and the verdict on their
  // answer; nothing when the descriptor names no user, which AccessCheck
  // answers without a statement.
  virtual std::optional<AccessQuestion> AccessQuestionFor(const std::string& descriptor,
                                                          std::int32_t subsystem,
                                                          std::int32_t object_type,
                                                          std::int32_t right_mask) = 0;
  // Judges the rows of AccessQuestion::rights, raising and returning as
  // AccessCheck does.
  virtual bool AccessVerdict(const std::string& descriptor, Recordset& rights,
                             std::int32_t right_mask, bool raise_error,
                             const std::string& source) = 0;
};

}  // namespace fa
