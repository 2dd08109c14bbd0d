/*
 * Writes one row to t_OperationLog over a connection opened from the caller's descriptor. The
 * descriptor also supplies the user id and is stored in the row itself, after passing through
 * WithoutSecrets. Where a failed insert would end the surrounding transaction, a savepoint
 * brackets it: the error still reaches the caller, but the transaction can go on.
 */
#include "siblings/LogServer.h"

#include "platform/Command.h"
#include "platform/Connection.h"
#include "platform/Transaction.h"
#include "siblings/SiblingSupport.h"

namespace fa {

namespace {

constexpr const char* kSource = "OrvBase.LogServer";

// Null when there is no UserID or its text does not convert to an integer, so an odd id does not
// stop the entry: "17" gives 17, "abc" gives null.
Variant UserIdOf(const Descriptor& descriptor) {
  Variant user;
  if (const auto text = descriptor.Get("UserID");
      text && ChangeType(user, Variant(*text), VT_I4) == kOk) {
    return user;
  }
  return Variant::MakeNull();
}

// A log entry that cannot be written must not take the caller's work with
// it: where a failed statement ends the whole transaction (PostgreSQL), the
// entry is written after a savepoint to go back to.
bool SpoilsTransactionOnFailure(Connection& connection) {
  return Transaction::Current() != nullptr && connection.FailureEndsTransaction();
}

}  // namespace

Variant LogServer::WriteLog(const std::string& descriptor_text, const std::string& log_code,
                            std::int32_t kind, const std::string& description,
                            const std::string& machine_name, const std::string& ip_address) {
  const Descriptor descriptor(descriptor_text);
  const auto connection = SiblingSupport::Open(descriptor, kSource);
  auto command = Command::Create();
  command->SetActiveConnection(connection);
  command->SetCommandText(
      "INSERT INTO t_OperationLog (FUserID, FLogCode, FKind, FDescription, FMachineName, FIP, "
      "FDescriptor) VALUES (?, ?, ?, ?, ?, ?, ?)");
  auto& parameters = command->GetParameters();
  // The markers are filled by position, so this order must stay that of the column list.
  parameters.Append(Command::CreateParameter("", 3, 1, 4, UserIdOf(descriptor)));
  parameters.Append(Command::CreateParameter("", 200, 1, 20, Variant(log_code)));
  parameters.Append(Command::CreateParameter("", 3, 1, 4, Variant(kind)));
  parameters.Append(Command::CreateParameter("", 200, 1, 255, Variant(description)));
  parameters.Append(Command::CreateParameter("", 200, 1, 80, Variant(machine_name)));
  parameters.Append(Command::CreateParameter("", 200, 1, 64, Variant(ip_address)));
  parameters.Append(Command::CreateParameter(
      "", 201, 1, 0, Variant(SiblingSupport::WithoutSecrets(descriptor_text))));
  const bool guarded = SpoilsTransactionOnFailure(*connection);
  // Has to come before the insert, since a transaction that has already failed takes no new
  // savepoint.
  if (guarded) connection->Execute("SAVEPOINT fa_operation_log");
  std::int64_t written = 0;
  try {
    command->Execute(&written);
  } catch (const ComError&) {
    // Makes the transaction usable again before the original error goes on to the caller.
    if (guarded) connection->Execute("ROLLBACK TO SAVEPOINT fa_operation_log");
    throw;
  }
  // The count starts at 0, so true needs a reported count of exactly one.
  return Variant(written == 1);
}

}  // namespace fa
