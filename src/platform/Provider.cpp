#include "platform/Provider.h"

#include <utility>

namespace fa {

namespace {

// ADO's numbers for the kinds of failure a provider reports.
constexpr std::int32_t DB_E_ERRORSINCOMMAND = static_cast<std::int32_t>(0x80040E14);
constexpr std::int32_t DB_E_INTEGRITYVIOLATION = static_cast<std::int32_t>(0x80040E2F);
constexpr std::int32_t DB_E_CANTCONVERTVALUE = static_cast<std::int32_t>(0x80040E07);
constexpr std::int32_t DB_E_DATAOVERFLOW = static_cast<std::int32_t>(0x80040E57);

ComError FirstRecordAsError(const std::vector<DiagnosticRecord>& records) {
  if (records.empty()) return ComError(E_FAIL_CODE, "Provider", "Unspecified database error");
  const DiagnosticRecord& first = records.front();
  ComError error(first.number, first.source, first.description);
  error.WithDiagnostics(first.sql_state, first.native_error);
  return error;
}

}  // namespace

DatabaseError::DatabaseError(std::vector<DiagnosticRecord> records)
    : ComError(FirstRecordAsError(records)), records_(std::move(records)) {}

std::int32_t AdoNumberForSqlState(std::string_view sql_state) {
  const std::string_view cls = sql_state.substr(0, 2);
  if (cls == "23") return DB_E_INTEGRITYVIOLATION;
  if (cls == "42" || cls == "37") return DB_E_ERRORSINCOMMAND;
  if (sql_state == "22003" || sql_state == "22001") return DB_E_DATAOVERFLOW;
  if (cls == "22") return DB_E_CANTCONVERTVALUE;
  return E_FAIL_CODE;
}

}  // namespace fa
