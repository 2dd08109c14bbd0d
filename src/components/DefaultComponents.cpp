/*
 * Fills the process-wide component registry with the default components, each as a factory under
 * its program identifier. The registry check in the helper leaves an identifier that is already
 * taken alone, so a host must register its own components before the first call here.
 */
#include "components/DefaultComponents.h"

#include <mutex>

#include "components/CheckADOError.h"
#include "components/LogServer.h"
#include "components/ResourceLoader.h"
#include "components/SecurityInfo.h"
#include "components/SystemProfile.h"
#include "components/TakeNumber.h"
#include "interfaces/ProgIds.h"
#include "runtime/ComponentRegistry.h"
#include "runtime/SharedPropertyGroupManager.h"

namespace fa {

namespace {

template <typename T>
void RegisterIfAbsent(const char* prog_id) {
  ComponentRegistry& registry = ComponentRegistry::Instance();
  if (!registry.IsRegistered(prog_id)) {
    // Stores only a factory: no component is built now, and each call of the factory makes a new
    // object.
    registry.Register(prog_id, [] { return std::make_shared<T>(); });
  }
}

}  // namespace

void DefaultComponents::Register() {
  static std::once_flag once;
  // If a registration throws, the flag stays unset and the next call starts over, skipping the
  // identifiers already registered.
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
