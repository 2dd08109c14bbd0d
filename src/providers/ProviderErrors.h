// The errors a provider raises on its own account, not read from the
// engine's diagnostics: one record, numbered from its SQLSTATE as every
// record is (AdoNumberForSqlState), so that the same fault reads the same
// whichever provider finds it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ado/Provider.h"

namespace fa {

// A record of `sql_state` (five characters) from `source` (the provider's
// name, e.g. "ODBC provider"), its number being AdoNumberForSqlState's.
DiagnosticRecord MakeDiagnosticRecord(std::string_view sql_state, std::string_view source,
                                      std::string description, std::int32_t native_error = 0);

// A DatabaseError with that one record.
DatabaseError MakeDatabaseError(std::string_view sql_state, std::string_view source,
                                std::string description, std::int32_t native_error = 0);

// Raises MakeDatabaseError(...).
[[noreturn]] void RaiseDatabaseError(std::string_view sql_state, std::string_view source,
                                     std::string description, std::int32_t native_error = 0);

// Raises 07002: the statement has more markers than there are values.
[[noreturn]] void RaiseTooFewParameters(std::string_view source);

// Raises 22021 for a text holding a NUL character, which the engine would
// cut short or refuse in its own words: a value is stored whole or not at
// all.
[[noreturn]] void RaiseNulInText(std::string_view source);

// Raises 25P02: a commit found the transaction undone by a statement that
// failed in it.
[[noreturn]] void RaiseFailedTransaction(std::string_view source);

}  // namespace fa
