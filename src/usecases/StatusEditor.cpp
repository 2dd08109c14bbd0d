#include "usecases/StatusEditor.h"

#include <type_traits>

#include "data/CDataSource.h"
#include "runtime/StalePlanRetry.h"
#include "runtime/Transaction.h"
#include "runtime/TransactionScope.h"
#include "services/AccessCheck.h"
#include "status/StatusInfo.h"
#include "status/StatusTableLock.h"
#include "status/StatusUpdate.h"

namespace fa {

namespace {

constexpr const char* kUpdateSource = "OrvFa.StatusUpdate.Update";

// Takes the status table in the thread's transaction, as its writers take
// it, so that no other writer changes it before the transaction ends. The
// caller's right to modify is settled first, as a writer's is: a caller
// without it neither waits for the lock nor holds the table.
void HoldStatusTable(const std::string& dsn) {
  const auto source = CDataSource::For(dsn);
  HoldAccessCheck(*source, kAccessSubsystem, kAccessObjectType, kRightModify, kUpdateSource,
                  /*before_locks=*/true);
  Transaction& transaction = *Transaction::CurrentWork();
  try {
    StatusTableLock::Hold(*source);
  } catch (...) {
    transaction.PassGates();
    throw;
  }
  transaction.PassGates();
}

// The edit as the writer takes it, in the thread's transaction: the stored
// row is read under the table's lock when the kept code or `check` needs it.
void EditInTransaction(const std::string& dsn, std::int32_t id, const PropertyDictionary& change,
                       const StatusEditor::StoredRowCheck& check) {
  if (change.Lookup("FNumber") && !check) {
    StatusUpdate().Update(dsn, id, change);
    return;
  }
  HoldStatusTable(dsn);
  const auto stored = StatusInfo().GetDetail(dsn, id);
  if (check) check(*stored);
  PropertyDictionary written = change;
  if (!written.Lookup("FNumber")) written.SetValue("FNumber", stored->Value("FNumber"));
  StatusUpdate().Update(dsn, id, written);
}

// Runs `work` in the caller's transaction when there is one, else in one
// of its own that commits when `work` returns.
template <typename Work>
auto InTransaction(Work&& work) {
  if (Transaction::CurrentWork() != nullptr) return work();
  return RunRetryingStalePlan([&] {
    TransactionScope transaction;
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      transaction.Complete();
    } else {
      auto result = work();
      transaction.Complete();
      return result;
    }
  });
}

}  // namespace

void StatusEditor::Edit(const std::string& dsn, std::int32_t id, const PropertyDictionary& change,
                        const StoredRowCheck& check) {
  InTransaction([&] { EditInTransaction(dsn, id, change, check); });
}

std::shared_ptr<PropertyDictionary> StatusEditor::EditAndRead(const std::string& dsn,
                                                              std::int32_t id,
                                                              const PropertyDictionary& change,
                                                              const StoredRowCheck& check) {
  // A row read after the commit may already be another call's, or gone:
  // the read back runs in the edit's transaction, under its lock.
  return InTransaction([&] {
    EditInTransaction(dsn, id, change, check);
    return StatusInfo().GetDetail(dsn, id);
  });
}

std::vector<RowChange> StatusEditor::Preview(const std::string& dsn, std::int32_t id,
                                             const PropertyDictionary& change,
                                             const StoredRowCheck& check) {
  return ChangePreview::Of(dsn, [&] { EditInTransaction(dsn, id, change, check); });
}

}  // namespace fa
