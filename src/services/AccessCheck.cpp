/*
 * Puts the question of a caller's right to the security component, at once or as part of the
 * current transaction. Without a transaction, or when the component gives no question to hold,
 * AccessCheck settles it before the function returns. Otherwise the question's rows are held
 * unread and handed to an AccessGate, which the transaction later asks to pass them on for the
 * verdict.
 */
#include "services/AccessCheck.h"

#include <memory>
#include <utility>

#include "ado/BoundCommand.h"
#include "interfaces/ISecurityInfo.h"
#include "interfaces/ProgIds.h"
#include "runtime/ComponentRegistry.h"
#include "runtime/Transaction.h"

namespace fa {

namespace {

// The held question's answer, judged by the security component when the
// transaction first looks at anything read after it.
class AccessGate : public TransactionGate {
 public:
  AccessGate(std::shared_ptr<ISecurityInfo> security, std::string descriptor, HeldRows rights,
             std::int32_t right_mask, std::string source)
      : security_(std::move(security)),
        descriptor_(std::move(descriptor)),
        rights_(std::move(rights)),
        right_mask_(right_mask),
        source_(std::move(source)) {}

  [[nodiscard]] bool Answered() const override { return rights_.HasRun(); }
  void Pass() override {
    security_->AccessVerdict(descriptor_, *rights_.GetUngated(), right_mask_, true, source_);
  }

 private:
  // The gate outlives the call that adds it, so it owns its texts and shares the component.
  std::shared_ptr<ISecurityInfo> security_;
  std::string descriptor_;
  HeldRows rights_;
  std::int32_t right_mask_;
  std::string source_;
};

}  // namespace

void HoldAccessCheck(const CDataSource& data_source, std::int32_t subsystem,
                     std::int32_t object_type, std::int32_t right_mask, const std::string& source,
                     bool before_locks) {
  const auto security =
      ComponentRegistry::Instance().CreateAs<ISecurityInfo>(progid::kSecurityInfo);
  const std::string descriptor = data_source.ParseObject->PropsString();
  Transaction* const transaction = Transaction::Current();
  const std::optional<AccessQuestion> question =
      transaction != nullptr
          ? security->AccessQuestionFor(descriptor, subsystem, object_type, right_mask)
          : std::nullopt;
  if (!question) {
    // Also the path inside a transaction when the component returned no question.
    security->AccessCheck(descriptor, subsystem, object_type, right_mask, true, source);
    return;
  }
  // On the descriptor's own connection string, so that the question joins
  // the session the call's statements run in.
  const auto connection = Connection::Create();
  connection->Open(data_source.ConnectString());
  const BoundCommand rights_query(connection, question->rights);
  HeldRows rights = before_locks ? rights_query.HoldQueryAheadOfLocks() : rights_query.HoldQuery();
  // Held right behind the question, ahead of the caller's statements. Rights that have already run
  // need no guard.
  if (before_locks && !rights.HasRun()) BoundCommand(connection, question->guard).HoldRun();
  // Added last, since `rights` is moved into the gate and HasRun must be asked before that.
  transaction->AddGate(
      std::make_shared<AccessGate>(security, descriptor, std::move(rights), right_mask, source));
}

}  // namespace fa
