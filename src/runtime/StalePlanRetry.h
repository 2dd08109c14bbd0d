// A database that keeps statements prepared (PostgreSQL) refuses to run one
// whose tables changed shape since it was prepared ("cached plan must not
// change result type", SQLSTATE 0A000). The session forgets such a
// statement, so the same work succeeds when run again; a transaction it
// failed in is spoilt, though, and only whoever began that transaction can
// start over.
#pragma once

#include "runtime/Transaction.h"
#include "values/ComError.h"

namespace fa {

// Whether `error` is that refusal.
inline bool IsStalePlan(const ComError& error) { return error.SqlState() == "0A000"; }

// Runs `work`, which begins and ends its own transaction, once more from the
// start when it fails with a stale plan. Inside a caller's transaction it
// runs once: the failure is the caller's to see.
template <typename Work>
auto RunRetryingStalePlan(Work&& work) {
  if (Transaction::Current() == nullptr) {
    try {
      return work();
    } catch (const ComError& error) {
      if (!IsStalePlan(error)) throw;
    }
  }
  return work();
}

}  // namespace fa
