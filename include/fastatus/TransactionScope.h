// Several calls as one transaction: every call made on this thread while the
// scope lives joins it, and they commit together at Complete or roll back
// together when the scope ends without it.
#pragma once

#include <memory>

namespace fastatus {

class TransactionScope {
 public:
  TransactionScope();
  // Rolls back unless Complete succeeded.
  ~TransactionScope();
  TransactionScope(const TransactionScope&) = delete;
  TransactionScope& operator=(const TransactionScope&) = delete;

  // Commits. Raises Error, after rolling back, when a call inside failed or
  // the commit fails.
  void Complete();

 private:
  class Scope;
  std::unique_ptr<Scope> scope_;
};

}  // namespace fastatus
