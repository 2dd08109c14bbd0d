// Mends what the codes decide of a damaged status tree: each row's parent
// id, level, leaf flag and short code. What needs a person (a code whose
// parent code has no row, a code held twice) is left as it is and reported.
#pragma once

#include <string>
#include <vector>

#include "usecases/ChangePreview.h"
#include "usecases/TreeCheck.h"

namespace fa {

struct TreeRepairResult {
  std::vector<RowChange> changes;      // every row mended, ordered by code
  std::vector<TreeFinding> remaining;  // the tree check's findings afterwards
};

class TreeRepair {
 public:
  // In one transaction under the tree's write lock: runs the dialect's
  // table-wide repair of parent ids and leaf flags, then writes, row by row,
  // every parent id, level, leaf flag and short code that still differs
  // from Mended's, and leaves one operation-log entry. With `dry_run`, the
  // transaction is rolled back, the log entry with it. The caller needs the
  // right to modify. Raises the access check's and the database's errors,
  // with nothing written.
  // REQUIRES: no transaction of the caller's is open on this thread.
  static TreeRepairResult Run(const std::string& dsn, bool dry_run);

  // `rows` as the tree check wants them, in the same order. A row takes the
  // parent id of the row holding its code's parent code (the lowest FID
  // where two hold it; 0 at the top) and that row's mended level plus 1;
  // where no row holds the parent code, its parent id and level stay. Every
  // row takes the leaf flag of whether a code lies directly beneath its own,
  // and its code's last segment as short code.
  static std::vector<TreeRow> Mended(const std::vector<TreeRow>& rows);
};

}  // namespace fa
