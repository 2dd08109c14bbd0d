/*
 * Makes its own transaction the thread's current one; Complete commits it, or rolls back and
 * raises if it was doomed.
 */
#include "runtime/TransactionScope.h"

#include "values/ComError.h"

namespace fa {

TransactionScope::TransactionScope() : ambient_(&transaction_) {}

void TransactionScope::Complete() {
  if (transaction_.IsDoomed()) {
    transaction_.Rollback();
    throw ComError(kErrTransactionAborted, "TransactionScope",
                   "The transaction was aborted: a call inside it did not complete");
  }
  transaction_.Commit();
}

}  // namespace fa
