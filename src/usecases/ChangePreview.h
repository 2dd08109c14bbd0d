// What a change would do, without doing it: the very same call, with the
// same checks and statements, inside a transaction that is always rolled
// back. For the people who keep the tree, before they move a subtree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/PropertyDictionary.h"
#include "values/Variant.h"

namespace fa {

// One row the change would alter: the columns that would change, each with
// its value before and after.
struct RowChange {
  std::int32_t id = 0;
  std::string number;  // the code after the change
  std::vector<std::pair<std::string, Variant>> before;
  std::vector<std::pair<std::string, Variant>> after;
};

class ChangePreview {
 public:
  // The columns compared, as the table spells them. FName and FWhetherDepr
  // change only on the status itself; the others anywhere in the tree.
  static constexpr const char* kColumns[] = {"FNumber", "FName",        "FLevel",      "FParentID",
                                             "FDetail", "FWhetherDepr", "FShortNumber"};

  // Runs StatusUpdate::Update(dsn, id, prop) and returns every row it would
  // change, ordered by the new code; then rolls everything back, the
  // operation log included. Raises what Update raises, with nothing written.
  // REQUIRES: no transaction of the caller's is open on this thread (the
  // preview's own must be the one rolled back).
  static std::vector<RowChange> Update(const std::string& dsn, std::int32_t id,
                                       const PropertyDictionary& prop);
  // The same for any `make_change` that writes to the tree of `dsn` in the
  // thread's transaction.
  static std::vector<RowChange> Of(const std::string& dsn,
                                   const std::function<void()>& make_change);
};

}  // namespace fa
