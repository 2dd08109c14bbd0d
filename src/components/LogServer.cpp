#include "components/LogServer.h"

#include <map>
#include <mutex>

#include "ado/AdoConstants.h"
#include "ado/BoundCommand.h"
#include "ado/Connection.h"
#include "components/SiblingSupport.h"
#include "data/CDataSource.h"
#include "data/Dialect.h"
#include "runtime/Transaction.h"

namespace fa {

namespace {

constexpr const char* kSource = "OrvBase.LogServer";

// A log entry that cannot be written must not take the caller's work with
// it: where a failed statement ends the whole transaction (PostgreSQL), the
// entry is written in a subtransaction, the product's own where it has one
// (SafeEntryStatement), else after a savepoint to go back to.
bool SpoilsTransactionOnFailure(Connection& connection) {
  return Transaction::CurrentWork() != nullptr && connection.FailureEndsTransaction();
}

// Whether the database that `connection` reaches answers `check` with true,
// asked once per connection string and process: a database whose schema
// came before the safe statement lacks it until fastatus init runs again.
// (CDataSource::ProcSupported keeps its answers per product and version,
// not per database, and loads every DBMS property to give them.)
bool DatabaseHas(const std::shared_ptr<Connection>& connection, const std::string& check) {
  static std::mutex mutex;
  static std::map<std::string, bool> known;
  const std::string& key = connection->ConnectString();
  {
    const std::lock_guard lock(mutex);
    if (const auto found = known.find(key); found != known.end()) return found->second;
  }
  const auto answer = BoundCommand(connection, check).Query();
  const bool has = !answer->Eof() && answer->GetFields().Item(std::size_t{0}).Value().ToBool();
  const std::lock_guard lock(mutex);
  known.emplace(key, has);
  return has;
}

// Where a failed statement ends the whole transaction and the database has
// one: the statement that writes the entry in a subtransaction of its own.
std::string SafeEntryStatement(const std::shared_ptr<Connection>& connection) {
  if (!SpoilsTransactionOnFailure(*connection)) return {};
  const auto safe = CDataSource::DialectOf(*connection).SafeLogEntryStatements();
  if (!safe || !DatabaseHas(connection, safe->check)) return {};
  return safe->statement;
}

// Where an entry goes: the descriptor's parse, its connection, and the
// statement that writes the entry safely there (empty where there is none).
struct EntryTarget {
  std::shared_ptr<const Descriptor> descriptor;
  std::shared_ptr<Connection> connection;
  std::string safe_statement;
};

EntryTarget TargetOf(const std::string& descriptor_text) {
  EntryTarget target{Descriptor::Of(descriptor_text), nullptr, {}};
  target.connection = SiblingSupport::Open(*target.descriptor, kSource);
  target.safe_statement = SafeEntryStatement(target.connection);
  return target;
}

// `statement` with the entry's values bound in the order of
// t_OperationLog's columns.
BoundCommand EntryCommand(const std::shared_ptr<Connection>& connection, std::string statement,
                          const std::string& descriptor_text, const Descriptor& descriptor,
                          const std::string& log_code, std::int32_t kind,
                          const std::string& description, const std::string& machine_name,
                          const std::string& ip_address) {
  BoundCommand command(connection, std::move(statement));
  const std::optional<std::int32_t> user = descriptor.UserId();
  command.Bind(user ? Variant(*user) : Variant::MakeNull(), ado::adInteger, 4)
      .Bind(Variant(log_code), ado::adVarChar, 20)
      .Bind(Variant(kind), ado::adInteger, 4)
      .Bind(Variant(description), ado::adVarChar, 255)
      .Bind(Variant(machine_name), ado::adVarChar, 80)
      .Bind(Variant(ip_address), ado::adVarChar, 64)
      .Bind(Variant(SiblingSupport::WithoutSecrets(descriptor_text)), ado::adLongVarChar, 0);
  return command;
}

// Writes the entry now and answers whether it was written: through the
// safe statement where `target` has one, else as a plain insert, after a
// savepoint where a failure would end the transaction.
Variant WriteEntry(const EntryTarget& target, const std::string& descriptor_text,
                   const std::string& log_code, std::int32_t kind, const std::string& description,
                   const std::string& machine_name, const std::string& ip_address) {
  const auto& [parsed, connection, safe_statement] = target;
  if (!safe_statement.empty()) {
    const auto answer = EntryCommand(connection, safe_statement, descriptor_text, *parsed, log_code,
                                     kind, description, machine_name, ip_address)
                            .Query();
    return Variant(!answer->Eof() && answer->GetFields().Item(std::size_t{0}).Value().ToBool());
  }
  const BoundCommand command =
      EntryCommand(connection,
                   "INSERT INTO t_OperationLog (FUserID, FLogCode, FKind, FDescription, "
                   "FMachineName, FIP, FDescriptor) VALUES (?, ?, ?, ?, ?, ?, ?)",
                   descriptor_text, *parsed, log_code, kind, description, machine_name, ip_address);
  if (!SpoilsTransactionOnFailure(*connection)) return Variant(command.Run() == 1);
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

}  // namespace

Variant LogServer::WriteLog(const std::string& descriptor_text, const std::string& log_code,
                            std::int32_t kind, const std::string& description,
                            const std::string& machine_name, const std::string& ip_address) {
  return WriteEntry(TargetOf(descriptor_text), descriptor_text, log_code, kind, description,
                    machine_name, ip_address);
}

// Nothing can fail in the held statement for the entry's sake, so it may go
// out with whatever the transaction sends next, its commit included.
void LogServer::HoldLog(const std::string& descriptor_text, const std::string& log_code,
                        std::int32_t kind, const std::string& description,
                        const std::string& machine_name, const std::string& ip_address) {
  const EntryTarget target = TargetOf(descriptor_text);
  if (target.safe_statement.empty()) {
    (void)WriteEntry(target, descriptor_text, log_code, kind, description, machine_name,
                     ip_address);
    return;
  }
  EntryCommand(target.connection, target.safe_statement, descriptor_text, *target.descriptor,
               log_code, kind, description, machine_name, ip_address)
      .HoldRun();
}

}  // namespace fa
