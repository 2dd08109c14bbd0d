// Splitting a batch of SQL statements for drivers that run one statement
// per call (the SQLite ODBC driver silently ignores the rest of the text).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace fa {

struct BatchStatement {
  std::string_view text;     // one statement, without its ";"
  std::size_t placeholders;  // the number of "?" parameter markers in it
};

// The statements of `sql`, split at each ";" that is outside quotes
// ('...', "...", [...], `...`, PostgreSQL's $$...$$ and $tag$...$tag$) and
// comments (-- and /* */), and outside the BEGIN ... END body of a CREATE
// TRIGGER; statements that are only blanks or comments are left out.
std::vector<BatchStatement> SplitBatch(std::string_view sql);

// What a statement's count of changed rows means, told by its first word.
enum class RowCount {
  kChanged,  // INSERT, UPDATE, DELETE, MERGE, REPLACE: the rows it changed
  kNone,     // CREATE, DROP, PRAGMA, SET and the like: changes no rows
  kUnknown,  // a query, WITH (a query or a change), or nothing to tell
};
// The kind of count of `statement`: its first word after blanks, comments
// and opening parentheses.
RowCount RowCountOf(std::string_view statement);

}  // namespace fa
