// The database error classifier ("VaZozozOravad.CheckADOError").
#pragma once

#include "ado/Provider.h"

namespace fa {

class ICheckADOError : public Object {
 public:
  // Whether the error counts as a failure (true) or is a warning or a
  // "no data" notice (false).
  virtual Variant IsError(const DiagnosticRecord& error) = 0;
};

}  // namespace fa
