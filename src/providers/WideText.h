// Text in the form the wide ODBC API takes it: UTF-16 code units (SQLWCHAR
// is two bytes under unixODBC), converted from and to the UTF-8 that the
// rest of the component speaks. Characters outside the BMP travel as
// surrogate pairs; malformed input becomes U+FFFD rather than an error, as
// text from a database must always be readable.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fa {

class WideText {
 public:
  explicit WideText(std::string_view utf8);

  // The code units followed by a terminating zero. Non-const because the
  // ODBC API takes unqualified pointers; it does not write through them.
  [[nodiscard]] SQLWCHAR* Data() { return units_.data(); }
  // The number of code units, the terminator not counted.
  [[nodiscard]] std::size_t Length() const { return units_.size() - 1; }

  // The UTF-8 form of `length` code units at `units`.
  static std::string ToUtf8(const SQLWCHAR* units, std::size_t length);

 private:
  std::vector<SQLWCHAR> units_;
};

}  // namespace fa
