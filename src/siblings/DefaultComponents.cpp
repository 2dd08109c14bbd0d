/*
 * Fills the shared component registry with a default implementation for each program id listed
 * here. An id that already has a component when Register first runs keeps it.
 */
#include "siblings/DefaultComponents.h"

#include <mutex>

#include "outside/ProgIds.h"
#include "platform/ComponentRegistry.h"
#include "platform/SharedPropertyGroupManager.h"
#include "siblings/CheckADOError.h"
#include "siblings/LogServer.h"
#include "siblings/ResourceLoader.h"
#include "siblings/SecurityInfo.h"
#include "siblings/SystemProfile.h"
#include "siblings/TakeNumber.h"

namespace fa {

namespace {

template <typename T>
void RegisterIfAbsent(const char* prog_id) {
  ComponentRegistry& registry = ComponentRegistry::Instance();
  if (!registry.IsRegistered(prog_id)) {
    // The lambda captures nothing and builds a T when it is invoked, so registering constructs no
    // component.
    registry.Register(prog_id, [] { return std::make_shared<T>(); });
  }
}

}  // namespace

void DefaultComponents::Register() {
  // Concurrent first callers wait until the whole list is done. If a registration throws, the flag
  // stays unset and the next call runs the list again.
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterIfAbsent<SecurityInfo>(progid::kSecurityInfo);
    RegisterIfAbsent<LogServer>(progid::kLogServer);
    RegisterIfAbsent<SystemProfile>(progid::kSystemProfile);
    RegisterIfAbsent<TakeNumber>(progid::kTakeNumber);
    RegisterIfAbsent<CheckADOError>(progid::kCheckADOError);
    RegisterIfAbsent<ResourceLoader>(progid::kResourceLoader);
    RegisterIfAbsent<SharedPropertyGroupManager>(progid::kSharedPropertyGroupManager);
  });
}

}  // namespace fa
