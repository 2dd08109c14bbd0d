// What a transaction asks of a resource enlisted in it: a database session,
// as the transaction manager sees it. The transaction knows no more of its
// resources than this, so the component runtime stands below the data
// access layer that implements it.
#pragma once

namespace fa {

class TransactionResource {
 public:
  virtual ~TransactionResource() = default;

  // Sends the statements the resource holds and raises the first failure
  // among them: a call that ends inside a longer transaction answers for
  // its own statements.
  virtual void FlushHeld() = 0;
  // Sends what is held, then commits. Raises the failure of either.
  virtual void CommitWork() = 0;
  // Forgets what is held and rolls back whatever the resource began;
  // never throws.
  virtual void AbandonWork() noexcept = 0;
};

}  // namespace fa
