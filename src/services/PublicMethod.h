// The frame of every public method, written once: name the error source,
// cast the first vote, build the call's descriptor and data source, check
// the caller's right, run the work, and for a changing method vote complete
// as the last step.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "data/ModuleState.h"
#include "runtime/ObjectContext.h"
#include "services/AccessCheck.h"
#include "services/MethodCall.h"

namespace fa {

// A reading method joins its caller's transaction when there is one and
// votes complete at once, so that its refusal never undoes the caller's
// work. A changing method runs in a transaction (its caller's or its own),
// votes abort at once and complete only when its work is done, so that an
// error anywhere rolls back everything it wrote.
enum class MethodKind { kReading, kChanging };

struct PublicMethod {
  const char* source;  // the error source, "OrvFa.StatusUpdate.Create"
  std::int32_t right;  // the right the caller must hold
  MethodKind kind;
};

// Runs `work` (which takes the const MethodCall&) as `method`, called with
// `dsn`, and returns what it returns. Raises what the parser, the access
// check or the work raise; a missing right comes before any error of the
// work, which may have sent statements in the meantime but never commits.
template <typename Work>
auto RunPublicMethod(const PublicMethod& method, const std::string& dsn, Work&& work) {
  ModuleState::SetErrorSource(method.source);
  const bool reading = method.kind == MethodKind::kReading;
  return RunCall(reading ? TransactionAttribute::kSupported : TransactionAttribute::kRequired,
                 [&](ObjectContext& context) {
                   if (reading) {
                     context.SetComplete();
                   } else {
                     context.SetAbort();
                   }
                   MethodCall call(dsn, reading);
                   if (const Transaction* joined = context.CurrentTransaction();
                       joined != nullptr && joined->IsDoomed()) {
                     call.RefuseInDoomedTransaction(method.right, method.source,
                                                    joined->DoomReason());
                   }
                   // The check's answer is a gate of the call's transaction:
                   // nothing read is handed out, and the call's result or
                   // error does not leave, before it is judged.
                   call.HoldAccessCheck(method.right, method.source, !reading);
                   if constexpr (std::is_void_v<decltype(work(std::as_const(call)))>) {
                     work(std::as_const(call));
                     call.EndChange();
                     context.SetComplete();
                   } else {
                     auto result = work(std::as_const(call));
                     call.EndChange();
                     context.SetComplete();
                     return result;
                   }
                 });
}

}  // namespace fa
