// The frame of every public method: name the error source, cast the first
// vote, run the work in the class's transaction, and end as the votes say.
#pragma once

#include <string>

#include "data/ModuleState.h"
#include "platform/ObjectContext.h"

namespace fa {

enum class FirstVote { kComplete, kAbort };

// Sets the thread's ErrorSource to `source`, then runs `work` (which takes
// the ObjectContext&) as one call with `attribute`, the vote `first_vote`
// cast before anything else. A reading method votes complete at once; a
// changing method votes abort and completes as its last step, so an error
// anywhere in between rolls back all it wrote.
template <typename Work>
auto RunPublicMethod(const std::string& source, TransactionAttribute attribute,
                     FirstVote first_vote, Work&& work) {
  ModuleState::SetErrorSource(source);
  return RunCall(attribute, [&](ObjectContext& context) {
    if (first_vote == FirstVote::kComplete) {
      context.SetComplete();
    } else {
      context.SetAbort();
    }
    return work(context);
  });
}

}  // namespace fa
