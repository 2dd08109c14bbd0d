/*
 * Judges by the SQLSTATE's first two characters: 01004 is no error, 42000 is.
 */
#include "components/CheckADOError.h"

namespace fa {

Variant CheckADOError::IsError(const DiagnosticRecord& error) {
  const std::string cls = error.sql_state.substr(0, 2);
  return Variant(!(cls == "00" || cls == "01" || cls == "02"));
}

}  // namespace fa
