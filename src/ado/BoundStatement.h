// A statement with its values: what one layer hands another to run or to
// hold, its values never written into its text.
#pragma once

#include <string>
#include <vector>

#include "values/Variant.h"

namespace fa {

// One statement with its positional "?" parameters, in order.
struct BoundStatement {
  std::string text;
  std::vector<Variant> parameters;
};

}  // namespace fa
