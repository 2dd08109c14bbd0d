#include "ado/Provider.h"

#include <stdexcept>
#include <utility>

#include "ado/BufferedCursor.h"

namespace fa {

namespace {

ComError FirstRecordAsError(const std::vector<DiagnosticRecord>& records) {
  if (records.empty()) return ComError(kErrFail, "Provider", "Unspecified database error");
  const DiagnosticRecord& first = records.front();
  ComError error(first.number, first.source, first.description);
  error.WithDiagnostics(first.sql_state, first.native_error);
  return error;
}

}  // namespace

// The base class is initialised first, so the records are read before they are moved from.
DatabaseError::DatabaseError(std::vector<DiagnosticRecord> records)
    : ComError(FirstRecordAsError(records)), records_(std::move(records)) {}

bool Cursor::FetchCompact(CompactRows& /*rows*/) {
  throw std::logic_error("This cursor does not fill compact rows");
}

DatabaseError DroppedWithTransaction(const std::string& source) {
  return DatabaseError({DiagnosticRecord{
      kErrFail, source, "The statement was dropped with its transaction", 0, "HY000"}});
}

std::shared_ptr<HeldAnswer> AnswerNow(Session& session, std::string_view sql,
                                      const std::vector<BoundParameter>& params) {
  auto answer = std::make_shared<HeldAnswer>();
  try {
    answer->rows = BufferedCursor::ReadAll(*session.QueryWhole(sql, params));
  } catch (const DatabaseError& failure) {
    // Only a DatabaseError is kept for TakeRows to raise; other exceptions leave at once.
    answer->failure = failure;
  }
  answer->done = true;
  return answer;
}

std::unique_ptr<Cursor> TakeRows(HeldAnswer& answer) {
  if (!answer.done) throw DroppedWithTransaction("Provider");
  if (answer.failure) throw *answer.failure;
  if (!answer.rows) {
    throw DatabaseError({DiagnosticRecord{
        kErrFail, "Provider", "The rows of the statement were taken before", 0, "HY000"}});
  }
  // The move leaves rows null, which is how a second call is recognised above.
  return std::move(answer.rows);
}

std::int32_t AdoNumberForSqlState(std::string_view sql_state) {
  const std::string_view cls = sql_state.substr(0, 2);
  if (cls == "23") return kErrDbIntegrityViolation;
  if (cls == "42" || cls == "37") return kErrDbErrorsInCommand;
  // Tested before the rest of class 22: "22003" is an overflow, while "22007" falls through to the
  // conversion error.
  if (sql_state == "22003" || sql_state == "22001") return kErrDbDataOverflow;
  if (cls == "22") return kErrDbCantConvertValue;
  return kErrFail;
}

void Session::CommitWork() {
  if (std::exchange(in_batch_, false)) {
    try {
      FlushHeld();
      CommitBatch();
    } catch (...) {
      AbandonBatch();
      throw;
    }
    return;
  }
  SendHeld();
  Commit();
}

void Session::AbandonWork() noexcept {
  ForgetSettings();
  DropHeld();
  if (std::exchange(in_batch_, false)) {
    AbandonBatch();
    return;
  }
  try {
    if (InTransaction()) Rollback();
  } catch (...) {
    // The pool drops a session that is still in a transaction it cannot end.
  }
}

}  // namespace fa
