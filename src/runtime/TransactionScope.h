// A caller's own transaction around several calls: every call made on this
// thread inside the scope joins it, and they commit or roll back together.
#pragma once

#include "runtime/Transaction.h"

namespace fa {

class TransactionScope {
 public:
  TransactionScope();
  TransactionScope(const TransactionScope&) = delete;
  TransactionScope& operator=(const TransactionScope&) = delete;

  // Commits. Raises ComError kErrTransactionAborted, after rolling back, when a
  // call inside voted to abort; raises the database's error when the commit
  // fails.
  void Complete();

 private:
  // Ends in reverse order: the scope stops being the thread's transaction,
  // then the transaction rolls back unless Complete succeeded (never
  // throwing).
  Transaction transaction_;
  AmbientTransaction ambient_;
};

}  // namespace fa
