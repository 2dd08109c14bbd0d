// The operation log component ("OrvBase.LogServer").
#pragma once

#include <cstdint>
#include <string>

#include "values/Variant.h"

namespace fa {

class ILogServer : public Object {
 public:
  // Appends one entry in the caller's transaction; returns a value that
  // converts to true on success.
  virtual Variant WriteLog(const std::string& descriptor, const std::string& log_code,
                           std::int32_t kind, const std::string& description,
                           const std::string& machine_name, const std::string& ip_address) = 0;
};

}  // namespace fa
