// The system profile component ("OrvBase.SystemProfile").
#pragma once

#include <string>

#include "platform/Variant.h"

namespace fa {

class ISystemProfile : public Object {
 public:
  // The setting's value; null when the setting is absent.
  virtual Variant GetProfile(const std::string& descriptor, const std::string& category,
                             const std::string& key) = 0;
};

}  // namespace fa
