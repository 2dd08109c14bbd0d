// Default security component: rights are rows of t_AccessRight in the
// accounting database, one bit mask per user, subsystem and object type.
// Nothing is granted that the table does not hold.
#pragma once

#include "interfaces/ISecurityInfo.h"

namespace fa {

class SecurityInfo : public ISecurityInfo {
 public:
  // Raises (with `raise_error`) ComError kErrAccessDenied with `source`
  // when the descriptor names no user ("UserID"), the user holds no rights
  // or lacks the asked bits; the description names the right.
  bool AccessCheck(const std::string& descriptor, std::int32_t subsystem, std::int32_t object_type,
                   std::int32_t right_mask, bool raise_error, const std::string& source) override;
  std::optional<AccessQuestion> AccessQuestionFor(const std::string& descriptor,
                                                  std::int32_t subsystem, std::int32_t object_type,
                                                  std::int32_t right_mask) override;
  bool AccessVerdict(const std::string& descriptor, Recordset& rights, std::int32_t right_mask,
                     bool raise_error, const std::string& source) override;
};

}  // namespace fa
