#include "runtime/ObjectContext.h"

namespace fa {

namespace {

thread_local ObjectContext* current_context = nullptr;

// A reading call joins its caller's transaction or batch, or else runs in
// a batch of its own; a writing call joins its caller's transaction, or
// else (a batch is no transaction to join) starts one.
Transaction* TransactionFor(TransactionAttribute attribute,
                            std::optional<Transaction>& own_transaction) {
  if (attribute == TransactionAttribute::kRequired) {
    if (Transaction* caller = Transaction::CurrentWork()) return caller;
    return &own_transaction.emplace(Transaction::Kind::kWork);
  }
  if (Transaction* caller = Transaction::Current()) return caller;
  return &own_transaction.emplace(Transaction::Kind::kBatch);
}

}  // namespace

ObjectContext* ObjectContext::Current() { return current_context; }

CallScope::CallScope(TransactionAttribute attribute)
    : context_(TransactionFor(attribute, own_transaction_)), previous_context_(current_context) {
  if (own_transaction_) ambient_.emplace(&*own_transaction_);
  current_context = &context_;
}

CallScope::~CallScope() {
  if (!finished_) {
    // An error left the method: the vote it had cast stands. A reader that
    // voted complete leaves its caller's work alone; a writer's abort vote
    // dooms the transaction it joined.
    if (own_transaction_) {
      own_transaction_->Rollback();
    } else if (context_.transaction_ != nullptr && !context_.IsComplete()) {
      context_.transaction_->Doom(failure_);
    }
  }
  // Nested calls thus hand the thread back to their caller's context.
  current_context = previous_context_;
}

void CallScope::Fail(const ComError& error) {
  try {
    PassGates();
  } catch (const ComError& refusal) {
    // The destructor dooms with this text, so the refusal is recorded instead of the original
    // error.
    failure_ = refusal.Description();
    throw;
  }
  failure_ = error.Description();
}

void CallScope::PassGates() {
  if (context_.transaction_ != nullptr) context_.transaction_->PassGates();
}

void CallScope::Finish() {
  if (!own_transaction_ && context_.transaction_ != nullptr && context_.IsComplete()) {
    try {
      context_.transaction_->FlushHeld();
    } catch (const ComError& error) {
      finished_ = true;
      context_.transaction_->Doom(error.Description());
      throw;
    } catch (...) {
      finished_ = true;
      context_.transaction_->Doom();
      throw;
    }
  }
  finished_ = true;
  if (own_transaction_) {
    // A batch is no transaction: what its statements did stands whatever
    // the vote, as each statement's own would.
    if (context_.IsComplete() || own_transaction_->IsBatch()) {
      own_transaction_->Commit();
    } else {
      own_transaction_->Rollback();
    }
  } else if (context_.transaction_ != nullptr && !context_.IsComplete()) {
    context_.transaction_->Doom();
  }
}

}  // namespace fa
