#include "components/LogServer.h"

#include "ado/AdoConstants.h"
#include "ado/BoundCommand.h"
#include "ado/Connection.h"
#include "components/SiblingSupport.h"
#include "runtime/Transaction.h"

namespace fa {

namespace {

constexpr const char* kSource = "OrvBase.LogServer";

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
  const auto parsed = Descriptor::Of(descriptor_text);
  const Descriptor& descriptor = *parsed;
  const auto connection = SiblingSupport::Open(descriptor, kSource);
  BoundCommand command(
      connection,
      "INSERT INTO t_OperationLog (FUserID, FLogCode, FKind, FDescription, FMachineName, FIP, "
      "FDescriptor) VALUES (?, ?, ?, ?, ?, ?, ?)");
  const std::optional<std::int32_t> user = descriptor.UserId();
  command.Bind(user ? Variant(*user) : Variant::MakeNull(), ado::adInteger, 4)
      .Bind(Variant(log_code), ado::adVarChar, 20)
      .Bind(Variant(kind), ado::adInteger, 4)
      .Bind(Variant(description), ado::adVarChar, 255)
      .Bind(Variant(machine_name), ado::adVarChar, 80)
      .Bind(Variant(ip_address), ado::adVarChar, 64)
      .Bind(Variant(SiblingSupport::WithoutSecrets(descriptor_text)), ado::adLongVarChar, 0);
  const bool guarded = SpoilsTransactionOnFailure(*connection);
  if (!guarded) return Variant(command.Run() == 1);
  // Released whatever happens: a savepoint left open keeps a lock until the
  // commit, and a transaction of many calls would fill the lock table.
  connection->Execute("SAVEPOINT fa_operation_log");
  std::int64_t written = 0;
  try {
    written = command.Run();
    connection->Execute("RELEASE SAVEPOINT fa_operation_log");
  } catch (const ComError&) {
    connection->Execute("ROLLBACK TO SAVEPOINT fa_operation_log");
    connection->Execute("RELEASE SAVEPOINT fa_operation_log");
    throw;
  }
  return Variant(written == 1);
}

}  // namespace fa
