// How fastatus tells of the error that ended a command.
#pragma once

#include <iosfwd>

#include "values/ComError.h"

namespace fa::cli {

class ErrorReport {
 public:
  // Writes `error` on `err`: its number (in hexadecimal too when negative),
  // source and description, or those as one JSON object when `json`.
  static void Write(const ComError& error, bool json, std::ostream& err);
};

}  // namespace fa::cli
