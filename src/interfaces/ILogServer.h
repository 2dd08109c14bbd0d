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

  // Appends one entry as WriteLog does, for a caller that does not read the
  // outcome: a component may send it with the transaction's next
  // statements instead of waiting for it, if a failing entry can never
  // fail them. This one waits.
  virtual void HoldLog(const std::string& descriptor, const std::string& log_code,
                       std::int32_t kind, const std::string& description,
                       const std::string& machine_name, const std::string& ip_address) {
    (void)WriteLog(descriptor, log_code, kind, description, machine_name, ip_address);
  }
};

}  // namespace fa
