/*
 * Builds one-record database errors and throws them. The named raisers pass a fixed SQLSTATE and
 * text to RaiseDatabaseError, which throws the DatabaseError that MakeDatabaseError wraps around
 * the record from MakeDiagnosticRecord.
 */
#include "providers/ProviderErrors.h"

#include <utility>

namespace fa {

DiagnosticRecord MakeDiagnosticRecord(std::string_view sql_state, std::string_view source,
                                      std::string description, std::int32_t native_error) {
  // The number is derived from the SQLSTATE here, so callers cannot pair a state with the wrong
  // number. Both views are copied into strings, so the caller's buffers may go away.
  return DiagnosticRecord{AdoNumberForSqlState(sql_state), std::string(source),
                          std::move(description), native_error, std::string(sql_state)};
}

DatabaseError MakeDatabaseError(std::string_view sql_state, std::string_view source,
                                std::string description, std::int32_t native_error) {
  return DatabaseError(
      {MakeDiagnosticRecord(sql_state, source, std::move(description), native_error)});
}

void RaiseDatabaseError(std::string_view sql_state, std::string_view source,
                        std::string description, std::int32_t native_error) {
  throw MakeDatabaseError(sql_state, source, std::move(description), native_error);
}

void RaiseTooFewParameters(std::string_view source) {
  // No native error is passed, so the record carries the default 0.
  RaiseDatabaseError("07002", source, "The statement has more markers than parameters");
}

void RaiseNulInText(std::string_view source) {
  RaiseDatabaseError("22021", source,
                     "A text value holds a NUL character, which the database cannot store");
}

void RaiseFailedTransaction(std::string_view source) {
  RaiseDatabaseError("25P02", source,
                     "The transaction was rolled back: a statement in it had failed");
}

}  // namespace fa
