#include "services/MethodCall.h"

#include "ado/BoundCommand.h"
#include "data/Dialect.h"
#include "data/ModuleState.h"
#include "runtime/Transaction.h"
#include "services/AccessCheck.h"
#include "services/Localization.h"
#include "services/OperationLog.h"
#include "values/Text.h"
#include "values/UtcTimestamp.h"

namespace fa {

// published_ reads data_source_, so data_source_ must stay the member declared first.
MethodCall::MethodCall(const std::string& dsn, bool read_only)
    : data_source_(CDataSource::For(dsn, read_only)),
      published_(data_source_->ParseObject->Shared()) {}

void MethodCall::HoldAccessCheck(std::int32_t right, const std::string& source,
                                 bool before_locks) const {
  // The qualifier is needed: the bare name would find this member function.
  fa::HoldAccessCheck(*data_source_, kAccessSubsystem, kAccessObjectType, right, source,
                      before_locks);
}

void MethodCall::RefuseInDoomedTransaction(std::int32_t right, const std::string& source,
                                           const std::string& reason) const {
  {
    // Hides the doomed transaction for this block, so the check finds none and is answered at
    // once. A missing right therefore raises before the error below.
    const AmbientTransaction outside(nullptr);
    fa::HoldAccessCheck(*data_source_, kAccessSubsystem, kAccessObjectType, right, source, false);
  }
  throw ComError(kErrTransactionAborted, source,
                 reason.empty() ? Text("事务已因先前的错误而中止！")
                                : Text("事务已因先前的错误而中止：") + reason);
}

std::string MethodCall::Text(std::string_view key) const { return LocalizeText(key, Language()); }

void MethodCall::Refuse(const std::string& description, ErrorKind kind) const {
  // The source is the one RunPublicMethod set for this thread when the call began.
  throw ComError(kErrInvalidProcedureCall, ModuleState::ErrorSource(), description).WithKind(kind);
}

void MethodCall::Log(const std::string& log_code, std::int32_t kind,
                     const std::string& description) const {
  HoldOperationLog(*data_source_, log_code, kind, description);
}

namespace {

// The first `characters` characters of `text`: the history's columns for
// the machine and the address hold that many, and a descriptor that names
// a longer one must not fail every change.
std::string Fitted(const std::string& text, std::size_t characters) {
  std::string_view rest = text;
  // Counts code points, so no character is cut in half: three two-byte characters fitted to two
  // leave two bytes in `rest`, and the first four are returned.
  for (std::size_t i = 0; i < characters && !rest.empty(); ++i) TakeCodePoint(rest);
  return text.substr(0, text.size() - rest.size());
}

}  // namespace

void MethodCall::BeginChange(std::string_view action) const {
  const auto connection = data_source_->Connection();
  const Descriptor& descriptor = *data_source_->ParseObject->Shared();
  const ChangeContext context{
      std::string(action), descriptor.UserId(), UtcTimestamp::Now().StoredText(),
      Fitted(descriptor.GetOr("MachineName", ""), 80), Fitted(descriptor.GetOr("IP", ""), 64)};
  const Dialect& dialect = CDataSource::DialectOf(*connection);
  BoundCommand(connection, dialect.ChangeStatement(context)).HoldRun();
  // Set only after the naming statement is held; if that raises, EndChange has nothing to send.
  change_end_ = dialect.EndChangeStatement();
}

void MethodCall::EndChange() const {
  // Where the change's name ends with the transaction there is nothing to
  // send, and no connection to open for it.
  if (change_end_.empty()) return;
  BoundCommand(data_source_->Connection(), change_end_).HoldRun();
  // Cleared so that a second EndChange sends nothing.
  change_end_.clear();
}

}  // namespace fa
