// Default error classifier: decides by the SQLSTATE.
#pragma once

#include "interfaces/ICheckADOError.h"

namespace fa {

class CheckADOError : public ICheckADOError {
 public:
  // False for success ("00"), warnings ("01") and "no data" ("02"); true
  // for every other class, and for a record without an SQLSTATE.
  Variant IsError(const DiagnosticRecord& error) override;
};

}  // namespace fa
