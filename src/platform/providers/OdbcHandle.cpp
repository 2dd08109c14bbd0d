#include "platform/providers/OdbcHandle.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/Provider.h"
#include "platform/providers/SqliteErrorCodes.h"
#include "platform/providers/WideText.h"

namespace fa {

namespace {

constexpr const char* kSource = "ODBC provider";
constexpr SQLSMALLINT kFirstMessageCapacity = 512;

// Reads diagnostic record `number` (from 1) of the handle into `record`;
// false when there is no such record.
bool ReadRecord(SQLSMALLINT handle_type, SQLHANDLE handle, SQLSMALLINT number,
                DiagnosticRecord& record) {
  SQLWCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
  SQLINTEGER native_error = 0;
  std::vector<SQLWCHAR> message(kFirstMessageCapacity);
  SQLSMALLINT message_length = 0;
  SQLRETURN rc = SQLGetDiagRecW(handle_type, handle, number, state, &native_error, message.data(),
                                static_cast<SQLSMALLINT>(message.size()), &message_length);
  if (SQL_SUCCEEDED(rc) && message_length >= static_cast<SQLSMALLINT>(message.size())) {
    // The message was cut; ask again with room for all of it.
    message.resize(static_cast<std::size_t>(message_length) + 1);
    rc = SQLGetDiagRecW(handle_type, handle, number, state, &native_error, message.data(),
                        static_cast<SQLSMALLINT>(message.size()), &message_length);
  }
  if (!SQL_SUCCEEDED(rc)) return false;
  const auto length =
      std::min(static_cast<std::size_t>(std::max<SQLSMALLINT>(message_length, 0)), message.size());
  record.number = 0;
  record.source = kSource;
  record.description = WideText::ToUtf8(message.data(), length);
  record.native_error = native_error;
  record.sql_state = WideText::ToUtf8(state, SQL_SQLSTATE_SIZE);
  return true;
}

std::vector<DiagnosticRecord> ReadRecords(SQLSMALLINT handle_type, SQLHANDLE handle,
                                          const OdbcLink* link) {
  std::vector<DiagnosticRecord> records;
  if (handle == SQL_NULL_HANDLE) return records;
  DiagnosticRecord record;
  for (SQLSMALLINT number = 1; ReadRecord(handle_type, handle, number, record); ++number) {
    if (record.sql_state.size() != SQL_SQLSTATE_SIZE) record.sql_state = "HY000";
    if (link != nullptr && link->ReadsGeneralErrorsAsSqlite() && record.sql_state == "HY000") {
      // Some drivers report SQLite's failures as HY000 (see OdbcLink).
      record.sql_state = SqlStateForSqliteError(record.native_error, record.description);
    }
    record.number = AdoNumberForSqlState(record.sql_state);
    records.push_back(record);
  }
  return records;
}

// Class 08 is a connection exception. PostgreSQL reports a session that
// an administrator or a crash ended as 57P01 and 57P02 before the driver
// notices the connection is gone.
bool MeansConnectionLost(const std::string& sql_state) {
  return sql_state.starts_with("08") || sql_state == "57P01" || sql_state == "57P02";
}

DiagnosticRecord RecordForSilentFailure(SQLRETURN rc) {
  DiagnosticRecord record;
  record.number = kErrFail;
  record.source = kSource;
  record.description =
      rc == SQL_INVALID_HANDLE
          ? "Invalid ODBC handle"
          : "ODBC call failed without diagnostics (return code " + std::to_string(rc) + ")";
  record.sql_state = "HY000";
  return record;
}

}  // namespace

SQLRETURN CheckOdbcReturn(SQLRETURN rc, NoData no_data, SQLSMALLINT handle_type, SQLHANDLE handle,
                          OdbcLink* link) {
  if (SQL_SUCCEEDED(rc)) return rc;
  if (rc == SQL_NO_DATA && no_data == NoData::kIsNormal) return rc;
  std::vector<DiagnosticRecord> records = ReadRecords(handle_type, handle, link);
  if (records.empty()) records.push_back(RecordForSilentFailure(rc));
  for (const DiagnosticRecord& record : records) {
    if (link != nullptr && MeansConnectionLost(record.sql_state)) link->MarkLost();
  }
  throw DatabaseError(std::move(records));
}

}  // namespace fa
