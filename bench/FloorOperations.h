// What the floors do besides the operations measured.
#pragma once

#include <string>

#include "StatusSides.h"

namespace fa::bench {

// The same operations straight on the engine's client, which can also show
// the whole table.
class FloorOperations : public StatusOperations {
 public:
  // Every column but FID of every row, in code order, one line per row:
  // what two runs that had the same effect agree on (a created row's id
  // depends on how many were created before).
  virtual std::string Snapshot() = 0;
  // Puts the storage in a like state before each run, untimed: the row
  // versions that earlier runs left behind would otherwise slow whichever
  // benchmark the random interleaving happened to run next.
  virtual void Settle() = 0;
};

}  // namespace fa::bench
