#include "providers/OdbcHandle.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ado/Provider.h"
#include "providers/ProviderErrors.h"
#include "providers/SqliteErrorCodes.h"
#include "providers/WideText.h"

namespace fa {

namespace {

constexpr const char* kSource = "ODBC provider";
constexpr SQLSMALLINT kFirstMessageCapacity = 512;

// A diagnostic record as the driver gives it, before it is judged.
struct DriverRecord {
  std::string sql_state;
  std::int32_t native_error = 0;
  std::string message;
};

// Reads diagnostic record `number` (from 1) of the handle; nothing when
// there is no such record.
std::optional<DriverRecord> ReadRecord(SQLSMALLINT handle_type, SQLHANDLE handle,
                                       SQLSMALLINT number) {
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
  if (!SQL_SUCCEEDED(rc)) return std::nullopt;
  const auto length =
      std::min(static_cast<std::size_t>(std::max<SQLSMALLINT>(message_length, 0)), message.size());
  return DriverRecord{WideText::ToUtf8(state, SQL_SQLSTATE_SIZE), native_error,
                      WideText::ToUtf8(message.data(), length)};
}

std::vector<DiagnosticRecord> ReadRecords(SQLSMALLINT handle_type, SQLHANDLE handle,
                                          const OdbcLink* link) {
  std::vector<DiagnosticRecord> records;
  if (handle == SQL_NULL_HANDLE) return records;
  for (SQLSMALLINT number = 1;; ++number) {
    std::optional<DriverRecord> read = ReadRecord(handle_type, handle, number);
    if (!read) break;
    std::string state = std::move(read->sql_state);
    if (state.size() != SQL_SQLSTATE_SIZE) state = "HY000";
    if (link != nullptr && link->ReadsGeneralErrorsAsSqlite() && state == "HY000") {
      // Some drivers report SQLite's failures as HY000 (see OdbcLink).
      state = SqlStateForSqliteError(read->native_error, read->message);
    }
    records.push_back(
        MakeDiagnosticRecord(state, kSource, std::move(read->message), read->native_error));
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
  return MakeDiagnosticRecord(
      "HY000", kSource,
      rc == SQL_INVALID_HANDLE
          ? "Invalid ODBC handle"
          : "ODBC call failed without diagnostics (return code " + std::to_string(rc) + ")");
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
