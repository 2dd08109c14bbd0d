// The write lock on the status table, taken first by every writer of the
// tree, so that checks and writes see one state and writers queue.
#pragma once

#include "data/CDataSource.h"

namespace fa {

class StatusTableLock {
 public:
  // Takes the lock in the transaction the data source's connections join,
  // where the engine locks by statement (SQLite's write transaction holds
  // the whole file from its start and needs none). It lasts until the
  // transaction ends.
  static void Hold(const CDataSource& data_source);
};

}  // namespace fa
