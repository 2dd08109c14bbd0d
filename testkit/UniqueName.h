// Names for the scratch files and databases of tests and benchmarks.
#pragma once

#include <string>

namespace fa::testkit {

// `prefix` followed by a name that no other caller, in this process or in
// another running at the same time, gets.
std::string UniqueName(const std::string& prefix);

}  // namespace fa::testkit
