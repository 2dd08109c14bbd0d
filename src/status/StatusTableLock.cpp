/*
 * Asks the connection's dialect for its lock statement on T_FAStatus and runs it unless the text
 * is empty.
 */
#include "status/StatusTableLock.h"

#include <string>

#include "data/Dialect.h"

namespace fa {

void StatusTableLock::Hold(const CDataSource& data_source) {
  const auto connection = data_source.Connection();
  const std::string lock = CDataSource::DialectOf(*connection).WriteLockStatement("T_FAStatus");
  if (!lock.empty()) connection->Execute(lock);
}

}  // namespace fa
