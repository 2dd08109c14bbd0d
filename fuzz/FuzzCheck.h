// The one check of the fuzz targets: a broken invariant stops the process,
// which libFuzzer reports as a crash and keeps the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fa::fuzz {

// Aborts with `what` on stderr unless `holds`. Used in place of assert so
// that the checks stay in optimised builds, where NDEBUG is set.
inline void Require(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "Invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

// The input as text: libFuzzer's bytes are not NUL-terminated.
inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fa::fuzz
