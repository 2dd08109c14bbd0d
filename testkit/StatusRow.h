// One row of t_FAStatus as the tests and the benchmarks hold it, in a type
// of their own rather than the component's (a check that read rows through
// the component's types would agree with it by construction). The defaults
// are the table's: a row at the top, a leaf.
#pragma once

#include <cstdint>
#include <string>

namespace fa::testkit {

struct StatusRow {
  std::int32_t id = 0;            // FID
  std::string number;             // FNumber
  std::string name;               // FName
  std::int32_t level = 1;         // FLevel
  std::int32_t parent = 0;        // FParentID: 0 at the top
  std::int32_t detail = 1;        // FDetail: 1 for a leaf
  std::int32_t whether_depr = 0;  // FWhetherDepr
  std::string short_number;       // FShortNumber

  bool operator==(const StatusRow&) const = default;
};

}  // namespace fa::testkit
