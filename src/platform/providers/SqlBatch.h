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
// ('...', "...", [...], `...`) and comments (-- and /* */); statements that
// are only blanks or comments are left out. A ";" inside a CREATE TRIGGER
// body splits too: such bodies need a driver that takes whole batches.
std::vector<BatchStatement> SplitBatch(std::string_view sql);

}  // namespace fa
