/*
 * Sessions join a transaction on first use and end with it, through Commit or through Rollback,
 * which the destructor also runs; ended_ makes whichever finishes first final. A thread-local
 * pointer, set and restored by nested AmbientTransaction scopes, names the thread's current
 * transaction.
 */
#include "platform/Transaction.h"

#include "platform/SessionPool.h"

namespace fa {

namespace {

thread_local Transaction* current_transaction = nullptr;

}  // namespace

Transaction::~Transaction() { Rollback(); }

Transaction* Transaction::Current() { return current_transaction; }

std::shared_ptr<Session> Transaction::Enlist(const std::string& connect_string) {
  for (const auto& [text, session] : sessions_) {
    if (text == connect_string) return session;
  }
  std::shared_ptr<Session> session = SessionPool::Instance().Acquire(connect_string);
  session->Begin(/*for_writing=*/true);
  // Recorded only once begun, so a session whose Begin throws is left out of Commit and Rollback.
  sessions_.emplace_back(connect_string, session);
  return session;
}

void Transaction::Settle() {
  for (auto& [text, session] : sessions_) session->Settle();
}

void Transaction::Commit() {
  if (ended_) return;
  try {
    for (auto& [text, session] : sessions_) {
      // Held statements have to go out first to be part of what is committed.
      session->SendHeld();
      session->Commit();
    }
  } catch (...) {
    Rollback();
    throw;
  }
  ended_ = true;
  sessions_.clear();
}

void Transaction::Rollback() noexcept {
  if (ended_) return;
  ended_ = true;
  for (auto& [text, session] : sessions_) {
    session->ForgetSettings();
    session->DropHeld();
    try {
      // After a failed Commit the list still has the sessions it already committed, hence the
      // check.
      if (session->InTransaction()) session->Rollback();
    } catch (...) {
      // The pool drops a session that is still in a transaction it cannot end.
    }
  }
  sessions_.clear();
}

AmbientTransaction::AmbientTransaction(Transaction* transaction) : previous_(current_transaction) {
  current_transaction = transaction;
}

AmbientTransaction::~AmbientTransaction() { current_transaction = previous_; }

}  // namespace fa
