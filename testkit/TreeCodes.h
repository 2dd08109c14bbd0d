// The code tree's arithmetic as the tests' model and the benchmarks' floors
// work it out for themselves, apart from the component's own (a test that
// reused the component's would agree with it by construction).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace fa::testkit {

// The level of `number`: 1 for a top code, one more for each ".".
inline std::int32_t Depth(std::string_view number) {
  return static_cast<std::int32_t>(std::count(number.begin(), number.end(), '.')) + 1;
}

// The code of the parent of `number`: the text before its last "."; empty
// for a top code.
inline std::string ParentNumberOf(std::string_view number) {
  const std::size_t dot = number.rfind('.');
  return std::string(dot == std::string_view::npos ? std::string_view() : number.substr(0, dot));
}

// The text after the last ".", or the whole code.
inline std::string LastSegmentOf(std::string_view number) {
  const std::size_t dot = number.rfind('.');
  return std::string(dot == std::string_view::npos ? number : number.substr(dot + 1));
}

// Whether `descendant` lies anywhere beneath `ancestor`, case exact.
inline bool IsBeneath(std::string_view descendant, std::string_view ancestor) {
  return descendant.size() > ancestor.size() && descendant.starts_with(ancestor) &&
         descendant[ancestor.size()] == '.';
}

}  // namespace fa::testkit
