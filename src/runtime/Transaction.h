// One transaction of the calling thread: the resources enlisted in it (the
// database sessions, one per connection string), committed or rolled back
// together.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/TransactionResource.h"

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

  // The resource enlisted under `key` (a connection string), or null: every
  // later connection on the same string shares the session enlisted first,
  // so all statements of the transaction see each other's writes.
  [[nodiscard]] std::shared_ptr<TransactionResource> Find(const std::string& key) const;
  // Enlists `resource`, already begun, under `key`.
  void Enlist(const std::string& key, std::shared_ptr<TransactionResource> resource);

  // Commits every enlisted resource, in the order of enlistment. Raises the
  // first failure after rolling back the resources not yet committed.
  void Commit();
  // Rolls back every enlisted resource; never throws.
  void Rollback() noexcept;

  // A participant voted to abort: the transaction can only roll back.
  // `reason`, the description of the failure that made it vote so (empty
  // when none was raised), is kept from the first participant that dooms.
  void Doom(const std::string& reason = {}) {
    if (!doomed_) doom_reason_ = reason;
    doomed_ = true;
  }
  // Settles every enlisted resource (TransactionResource::SettleCall) and
  // raises the first failure.
  void Settle();
  [[nodiscard]] bool IsDoomed() const { return doomed_; }
  [[nodiscard]] const std::string& DoomReason() const { return doom_reason_; }
  [[nodiscard]] bool IsEnded() const { return ended_; }

 private:
  friend class AmbientTransaction;
  std::vector<std::pair<std::string, std::shared_ptr<TransactionResource>>> resources_;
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
