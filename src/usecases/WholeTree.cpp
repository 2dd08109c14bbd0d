/*
 * Reads the full status list in one call, ordered by code and held in a client-side cursor.
 */
#include "usecases/WholeTree.h"

#include "ado/AdoConstants.h"
#include "status/StatusInfo.h"

namespace fa {

std::shared_ptr<Recordset> ReadWholeTree(const std::string& dsn) {
  constexpr std::int32_t kAllColumns = 2;
  return StatusInfo().GetList(dsn, kAllColumns, /*parent_id=*/0, "FNumber",
                              /*include_parent=*/1, ado::adUseClient);
}

}  // namespace fa
