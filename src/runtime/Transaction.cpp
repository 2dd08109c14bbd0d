#include "runtime/Transaction.h"

#include <utility>

namespace fa {

namespace {

thread_local Transaction* current_transaction = nullptr;

}  // namespace

Transaction::~Transaction() { Rollback(); }

Transaction* Transaction::Current() { return current_transaction; }

Transaction* Transaction::CurrentWork() {
  return current_transaction != nullptr && !current_transaction->IsBatch() ? current_transaction
                                                                           : nullptr;
}

std::shared_ptr<TransactionResource> Transaction::Find(const std::string& key) const {
  for (const auto& [enlisted_key, resource] : resources_) {
    if (enlisted_key == key) return resource;
  }
  return nullptr;
}

void Transaction::Enlist(const std::string& key, std::shared_ptr<TransactionResource> resource) {
  resources_.emplace_back(key, std::move(resource));
}

void Transaction::FlushHeld() {
  try {
    for (auto& [key, resource] : resources_) resource->FlushHeld();
  } catch (...) {
    // Runs even after a failed flush: a refusal raised here replaces the resource's failure, which
    // is rethrown only when the gates pass.
    PassGates();
    throw;
  }
  PassGates();
}

void Transaction::PassAnsweredGates() { PassGatesWhile(/*answered_only=*/true); }

void Transaction::PassGates() { PassGatesWhile(/*answered_only=*/false); }

void Transaction::PassGatesWhile(bool answered_only) {
  // A gate reads its own answer through the transaction, which must not
  // ask it to pass again meanwhile. A refused gate stays, so that the
  // refusal comes again for whatever is read after it.
  if (passing_gates_) return;
  passing_gates_ = true;
  try {
    while (!gates_.empty() && (!answered_only || gates_.front()->Answered())) {
      gates_.front()->Pass();
      // Removed only after Pass returns, so a throw leaves the gate at the front.
      gates_.erase(gates_.begin());
    }
  } catch (...) {
    // Without this reset, later passes would return at once and skip the refusing gate.
    passing_gates_ = false;
    throw;
  }
  passing_gates_ = false;
}

void Transaction::PassCurrentGates() {
  if (current_transaction != nullptr) current_transaction->PassAnsweredGates();
}

void Transaction::Commit() {
  if (ended_) return;
  try {
    PassGates();
    for (auto& [key, resource] : resources_) resource->CommitWork();
  } catch (...) {
    Rollback();
    throw;
  }
  ended_ = true;
  resources_.clear();
}

void Transaction::Rollback() noexcept {
  if (ended_) return;
  ended_ = true;
  gates_.clear();
  for (auto& [key, resource] : resources_) resource->AbandonWork();
  resources_.clear();
}

// The previous transaction is saved before the body overwrites the pointer, so nested scopes
// restore the outer one as they unwind.
AmbientTransaction::AmbientTransaction(Transaction* transaction) : previous_(current_transaction) {
  current_transaction = transaction;
}

AmbientTransaction::~AmbientTransaction() { current_transaction = previous_; }

}  // namespace fa
