// What a code may look like: one or more segments separated by ".", none
// of them empty, none beginning or ending with white space, and no control
// character anywhere (NUL included). Any other character is allowed:
// letters, full-width digits, "/", spaces inside a segment.
#pragma once

#include <string>
#include <string_view>

namespace fa {

class CodeFormat {
 public:
  // Whether `code` keeps the rule above. Bytes that are not UTF-8 count as
  // ordinary characters.
  static bool IsWellFormed(std::string_view code);

  // `code` fit to stand in a message or a report line: each control
  // character written as \uXXXX, everything else as it is.
  static std::string Printable(std::string_view code);
};

}  // namespace fa
