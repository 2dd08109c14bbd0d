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

DatabaseError::DatabaseError(std::vector<DiagnosticRecord> records)
    : ComError(FirstRecordAsError(records)), records_(std::move(records)) {}

bool Cursor::FetchCompact(CompactRows& /*rows*/) {
  throw std::logic_error("This cursor does not fill compact rows");
}

DatabaseError DroppedWithTransaction(const std::string& source) {
  return DatabaseError({DiagnosticRecord{
      kErrFail, source, "The statement was dropped with its transaction", 0, "HY000"}});
}

std::shared_ptr<LaterResult> Session::QueryLater(std::string_view sql,
                                                 const std::vector<BoundParameter>& params) {
  auto result = std::make_shared<LaterResult>();
  if (InTransaction()) {
    if (held_failure_) {
      // It comes after a statement that failed, and so never runs.
      result->failure = held_failure_;
      result->done = true;
    } else {
      held_.push_back(Held{std::string(sql), params, result});
    }
    return result;
  }
  return QueryNow(sql, params);
}

std::shared_ptr<LaterResult> Session::QueryNow(std::string_view sql,
                                               const std::vector<BoundParameter>& params) {
  auto result = std::make_shared<LaterResult>();
  try {
    result->rows = BufferedCursor::ReadAll(*QueryWhole(sql, params));
  } catch (const DatabaseError& failure) {
    result->failure = failure;
  }
  result->done = true;
  return result;
}

std::shared_ptr<LaterResult> Session::QueryAheadOfBegin(const char*& pending_begin,
                                                        std::string_view sql,
                                                        const std::vector<BoundParameter>& params) {
  if (pending_begin == nullptr) return QueryLater(sql, params);
  // Not in a transaction while it runs, and in it again after, whatever
  // happens.
  const char* const begin = std::exchange(pending_begin, nullptr);
  try {
    auto result = QueryNow(sql, params);
    pending_begin = begin;
    return result;
  } catch (...) {
    pending_begin = begin;
    throw;
  }
}

void Session::ExecuteLater(std::string_view sql, const std::vector<BoundParameter>& params) {
  if (!InTransaction()) {
    Execute(sql, params);
    return;
  }
  if (!held_failure_) held_.push_back(Held{std::string(sql), params, nullptr});
}

std::unique_ptr<Cursor> Session::TakeLater(LaterResult& result) {
  // Only as far as the statement asked for: what was held after it may
  // depend on a check its caller has yet to make.
  while (!result.done && !held_.empty()) RunFirstHeld();
  if (!result.done) {
    throw DroppedWithTransaction("Provider");
  }
  if (result.failure) throw *result.failure;
  if (!result.rows) {
    throw DatabaseError({DiagnosticRecord{
        kErrFail, "Provider", "The rows of the statement were taken before", 0, "HY000"}});
  }
  return std::move(result.rows);
}

void Session::SendHeld() {
  if (held_failure_) throw *held_failure_;
  while (!held_.empty()) RunFirstHeld();
}

void Session::DropHeld() {
  held_failure_.reset();
  DropHeldAfter(DroppedWithTransaction("Provider"));
}

void Session::RunFirstHeld() {
  Held held = std::move(held_.front());
  held_.pop_front();
  try {
    if (held.result) {
      held.result->rows = BufferedCursor::ReadAll(*QueryWhole(held.sql, held.params));
      held.result->done = true;
    } else {
      Execute(held.sql, held.params);
    }
  } catch (const DatabaseError& failure) {
    if (held.result) {
      held.result->failure = failure;
      held.result->done = true;
    }
    DropHeldAfter(failure);
    held_failure_ = failure;
    throw;
  }
}

void Session::DropHeldAfter(const DatabaseError& failure) {
  for (Held& held : held_) {
    if (!held.result) continue;
    held.result->failure = failure;
    held.result->done = true;
  }
  held_.clear();
}

std::int32_t AdoNumberForSqlState(std::string_view sql_state) {
  const std::string_view cls = sql_state.substr(0, 2);
  if (cls == "23") return kErrDbIntegrityViolation;
  if (cls == "42" || cls == "37") return kErrDbErrorsInCommand;
  if (sql_state == "22003" || sql_state == "22001") return kErrDbDataOverflow;
  if (cls == "22") return kErrDbCantConvertValue;
  return kErrFail;
}

void Session::CommitWork() {
  SendHeld();
  Commit();
}

void Session::AbandonWork() noexcept {
  ForgetSettings();
  DropHeld();
  try {
    if (InTransaction()) Rollback();
  } catch (...) {
    // The pool drops a session that is still in a transaction it cannot end.
  }
}

}  // namespace fa
