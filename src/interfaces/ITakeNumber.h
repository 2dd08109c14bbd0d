// The key numbering component ("OrvBase.TakeNumber").
#pragma once

#include <cstdint>
#include <string>

#include "values/Variant.h"

namespace fa {

class ITakeNumber : public Object {
 public:
  // The next key of `table_name` (left unchanged): `seed` for the first
  // request, then each time `increment` more. Runs in the caller's
  // transaction; two callers never get the same key.
  virtual Variant GetNextNumber(const std::string& descriptor, std::string& table_name,
                                std::int32_t seed, std::int32_t increment) = 0;
};

}  // namespace fa
