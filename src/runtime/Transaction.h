// One transaction of the calling thread: the resources enlisted in it (the
// database sessions, one per connection string), committed or rolled back
// together.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/TransactionGate.h"
#include "runtime/TransactionResource.h"
#include "values/ComError.h"

namespace fa {

class Transaction {
 public:
  // What the transaction asks of the sessions enlisted in it.
  enum class Kind {
    kWork,  // a transaction on the server, committed or rolled back
    // A reading call's statements, run the way that costs each engine least
    // (Session::BeginBatch: on PostgreSQL held, so that the access check
    // goes out with the read, with no transaction of their own), its gates
    // guarding what is read. Writing calls never join one.
    kBatch,
  };

  explicit Transaction(Kind kind = Kind::kWork) : kind_(kind) {}
  // Rolls back whatever was not committed; never throws.
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // The thread's innermost transaction, or null when none is open.
  static Transaction* Current();
  // The same, when it is one on the server (no batch).
  static Transaction* CurrentWork();
  [[nodiscard]] bool IsBatch() const { return kind_ == Kind::kBatch; }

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
  // Sends what every enlisted resource holds (TransactionResource::
  // FlushHeld) and passes the gates; raises a refusal first, then the
  // first failure.
  void FlushHeld();

  // Adds a gate that must be passed before anything read in the
  // transaction is handed out, and before it ends.
  void AddGate(std::shared_ptr<TransactionGate> gate) { gates_.push_back(std::move(gate)); }
  // Passes the gates whose answers have come back, in order, before an
  // answer read after them is handed out. Raises the first refusal, and
  // again at the next pass.
  void PassAnsweredGates();
  // Passes every gate, sending what is held up to their answers: before
  // the transaction ends, or an error leaves a call.
  void PassGates();
  // PassAnsweredGates of the thread's transaction, if one is open.
  static void PassCurrentGates();
  // Runs `hand_out`, which sends what is held and hands out an answer,
  // with the answered gates of the thread's transaction passed before it
  // sends (a refusal already in comes before anything more goes out) and
  // before its answer or failure leaves.
  template <typename Fn>
  static auto Gated(Fn&& hand_out) -> decltype(hand_out()) {
    PassCurrentGates();
    try {
      auto answer = hand_out();
      PassCurrentGates();
      return answer;
    } catch (const ComError&) {
      PassCurrentGates();
      throw;
    }
  }
  [[nodiscard]] bool IsDoomed() const { return doomed_; }
  [[nodiscard]] const std::string& DoomReason() const { return doom_reason_; }
  [[nodiscard]] bool IsEnded() const { return ended_; }

 private:
  friend class AmbientTransaction;
  void PassGatesWhile(bool answered_only);
  Kind kind_;
  std::vector<std::pair<std::string, std::shared_ptr<TransactionResource>>> resources_;
  std::vector<std::shared_ptr<TransactionGate>> gates_;
  bool passing_gates_ = false;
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
