// The context of one call into a component: its transaction vote, the
// transaction it runs in, and the creation of components that share both.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "runtime/ComponentRegistry.h"
#include "runtime/StalePlanRetry.h"
#include "runtime/Transaction.h"

namespace fa {

// How a class takes part in transactions.
enum class TransactionAttribute {
  // joins the caller's transaction when there is one; else its statements
  // run as a batch (Transaction::Kind::kBatch)
  kSupported,
  kRequired,  // joins the caller's, or starts one of its own
};

class ObjectContext {
 public:
  // The context of the call running on this thread; null outside any call.
  static ObjectContext* Current();

  // Votes: the transaction is committed only when the call that started it
  // ends with SetComplete; the last vote cast counts.
  void SetComplete() { complete_ = true; }
  void SetAbort() { complete_ = false; }
  [[nodiscard]] bool IsComplete() const { return complete_; }

  [[nodiscard]] bool IsInTransaction() const {
    return transaction_ != nullptr && !transaction_->IsBatch();
  }
  [[nodiscard]] Transaction* CurrentTransaction() const { return transaction_; }

  // Creates a component that runs in this call's transaction.
  template <typename T>
  [[nodiscard]] std::shared_ptr<T> CreateInstance(const std::string& prog_id) const {
    return ComponentRegistry::Instance().CreateAs<T>(prog_id);
  }

 private:
  friend class CallScope;
  explicit ObjectContext(Transaction* transaction) : transaction_(transaction) {}

  Transaction* transaction_;
  bool complete_ = false;
};

// The frame of one public method call. It makes a new context current,
// starts a transaction when the class requires one and the caller has none,
// and at Finish commits that transaction on the complete vote or rolls it
// back otherwise. A call that joined its caller's transaction and ends
// without the complete vote dooms that transaction, whether it returned or
// raised. Destroyed without Finish (an error left the method), the call
// rolls back what it started itself.
class CallScope {
 public:
  explicit CallScope(TransactionAttribute attribute);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  [[nodiscard]] ObjectContext& Context() { return context_; }

  // Ends the call as the votes say. Raises the commit's error, after
  // rolling back, when the commit fails.
  void Finish();
  // Notes the error that leaves the call, which names the reason when the
  // call dooms its caller's transaction. The transaction's gates (the
  // access check) are passed first: a refusal is raised in its place, as
  // it comes before any other error.
  void Fail(const ComError& error);
  // Passes the transaction's gates before another exception leaves.
  void PassGates();

 private:
  std::optional<Transaction> own_transaction_;
  std::optional<AmbientTransaction> ambient_;
  ObjectContext context_;
  ObjectContext* previous_context_;
  bool finished_ = false;
  std::string failure_;
};

// Runs `body` (which takes the ObjectContext&) as one method call and
// returns its result. A call that begins its own transaction runs once more
// from the start when a statement's kept plan had gone stale.
template <typename Body>
auto RunCall(TransactionAttribute attribute, Body&& body) {
  return RunRetryingStalePlan([&] {
    CallScope scope(attribute);
    try {
      if constexpr (std::is_void_v<decltype(body(scope.Context()))>) {
        body(scope.Context());
        scope.Finish();
      } else {
        auto result = body(scope.Context());
        scope.Finish();
        return result;
      }
    } catch (const ComError& error) {
      scope.Fail(error);
      throw;
    } catch (...) {
      scope.PassGates();
      throw;
    }
  });
}

}  // namespace fa
