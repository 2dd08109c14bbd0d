// What every benchmark program needs of its surroundings: the environment
// that scripts/with-postgres.sh sets, and codes of a fixed width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fa::bench {

// The variable's value; empty when unset.
std::string Env(const char* name);

// `value` with leading zeros up to `width` digits.
std::string ZeroPadded(std::int32_t value, std::size_t width);

}  // namespace fa::bench
