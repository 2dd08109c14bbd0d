// One transaction of the calling thread: the database sessions enlisted in
// it, one per connection string, committed or rolled back together.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Provider.h"

namespace fa {

class Transaction {
 public:
  Transaction() = default;
  // Rolls back whatever was not committed; never throws.
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // The thread's innermost transaction, or null when none is open.
  static Transaction* Current();

  // The session of this transaction on `connect_string`, opened and begun on
  // first use; every later connection on the same string shares it, so all
  // statements of the transaction see each other's writes.
  std::shared_ptr<Session> Enlist(const std::string& connect_string);

  // Commits every enlisted session, in the order of enlistment. Raises the
  // first failure after rolling back the sessions not yet committed.
  void Commit();
  // Rolls back every enlisted session; never throws.
  void Rollback() noexcept;

  // A participant voted to abort: the transaction can only roll back.
  // `reason`, the description of the failure that made it vote so (empty
  // when none was raised), is kept from the first participant that dooms.
  void Doom(const std::string& reason = {}) {
    if (!doomed_) doom_reason_ = reason;
    doomed_ = true;
  }
  // Sends what the sessions hold for later (Session::Settle) and raises
  // the first failure: a call that ends inside a longer transaction
  // answers for its own statements.
  void Settle();
  [[nodiscard]] bool IsDoomed() const { return doomed_; }
  [[nodiscard]] const std::string& DoomReason() const { return doom_reason_; }
  [[nodiscard]] bool IsEnded() const { return ended_; }

 private:
  friend class AmbientTransaction;
  std::vector<std::pair<std::string, std::shared_ptr<Session>>> sessions_;
  bool doomed_ = false;
  std::string doom_reason_;
  bool ended_ = false;
};

// Makes a transaction the thread's current one for the life of the scope.
class AmbientTransaction {
 public:
  explicit AmbientTransaction(Transaction* transaction);
  ~AmbientTransaction();
  AmbientTransaction(const AmbientTransaction&) = delete;
  AmbientTransaction& operator=(const AmbientTransaction&) = delete;

 private:
  Transaction* previous_;
};

}  // namespace fa
