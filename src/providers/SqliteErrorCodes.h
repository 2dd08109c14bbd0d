// The SQLSTATE that an SQLite failure stands for, so that callers sort
// failures the same way on every engine and whichever way SQLite is
// reached: natively, or through an ODBC driver.
#pragma once

#include <string_view>

namespace fa {

// The SQLSTATE of SQLite result code `code` (primary or extended) with
// `message`, SQLite's text for it. A driver that passes on only the primary
// code of a constraint failure still gets the constraint's own SQLSTATE:
// SQLite's message names the kind ("UNIQUE constraint failed: ..."), and
// the driver passes it on, perhaps after a prefix of its own.
const char* SqlStateForSqliteError(int code, std::string_view message);

}  // namespace fa
