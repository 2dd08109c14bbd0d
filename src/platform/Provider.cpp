/*
 * Gives a list of database diagnostics the shape of a single ComError, and maps SQLSTATEs to the
 * error numbers callers see.
 */
#include "platform/Provider.h"

#include <utility>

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

// The base is built before the member, so the records are read before they are moved away.
DatabaseError::DatabaseError(std::vector<DiagnosticRecord> records)
    : ComError(FirstRecordAsError(records)), records_(std::move(records)) {}

std::int32_t AdoNumberForSqlState(std::string_view sql_state) {
  const std::string_view cls = sql_state.substr(0, 2);
  if (cls == "23") return kErrDbIntegrityViolation;
  if (cls == "42" || cls == "37") return kErrDbErrorsInCommand;
  // Tested ahead of class 22, which would otherwise claim both states as conversion errors.
  if (sql_state == "22003" || sql_state == "22001") return kErrDbDataOverflow;
  if (cls == "22") return kErrDbCantConvertValue;
  return kErrFail;
}

}  // namespace fa
