#include "runtime/Transaction.h"

#include <utility>

namespace fa {

namespace {

thread_local Transaction* current_transaction = nullptr;

}  // namespace

Transaction::~Transaction() { Rollback(); }

Transaction* Transaction::Current() { return current_transaction; }

std::shared_ptr<TransactionResource> Transaction::Find(const std::string& key) const {
  for (const auto& [enlisted_key, resource] : resources_) {
    if (enlisted_key == key) return resource;
  }
  return nullptr;
}

void Transaction::Enlist(const std::string& key, std::shared_ptr<TransactionResource> resource) {
  resources_.emplace_back(key, std::move(resource));
}

void Transaction::Settle() {
  for (auto& [key, resource] : resources_) resource->SettleCall();
}

void Transaction::Commit() {
  if (ended_) return;
  try {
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
  for (auto& [key, resource] : resources_) resource->AbandonWork();
  resources_.clear();
}

AmbientTransaction::AmbientTransaction(Transaction* transaction) : previous_(current_transaction) {
  current_transaction = transaction;
}

AmbientTransaction::~AmbientTransaction() { current_transaction = previous_; }

}  // namespace fa
