/*
 * Wraps the runtime's transaction scope for callers and translates the ComErrors that Complete
 * raises.
 */
#include <fastatus/TransactionScope.h>

#include "api/CallerValues.h"
#include "runtime/TransactionScope.h"

namespace fastatus {

class TransactionScope::Scope : public fa::TransactionScope {};

TransactionScope::TransactionScope() : scope_(std::make_unique<Scope>()) {}

// Defined here, where Scope is a complete type.
TransactionScope::~TransactionScope() = default;

void TransactionScope::Complete() {
  CallerValues::Translating([&] { scope_->Complete(); });
}

}  // namespace fastatus
