#include "services/AccessCheck.h"

#include "interfaces/ISecurityInfo.h"
#include "interfaces/ProgIds.h"
#include "runtime/ComponentRegistry.h"

namespace fa {

std::function<bool()> HoldAccessCheck(const CDataSource& data_source, std::int32_t subsystem,
                                      std::int32_t object_type, std::int32_t right_mask,
                                      const std::string& source, bool before_locks) {
  const auto security =
      ComponentRegistry::Instance().CreateAs<ISecurityInfo>(progid::kSecurityInfo);
  return security->AccessCheckLater(data_source.ParseObject->PropsString(), subsystem, object_type,
                                    right_mask, true, source, before_locks);
}

}  // namespace fa
