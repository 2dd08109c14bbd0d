// The system profile component ("OrvBase.SystemProfile").
#pragma once

#include <functional>
#include <string>

#include "values/Variant.h"

namespace fa {

class ISystemProfile : public Object {
 public:
  // The setting's value; null when the setting is absent.
  virtual Variant GetProfile(const std::string& descriptor, const std::string& category,
                             const std::string& key) = 0;
  // The same, with its statement held to go out with the caller's next
  // ones when a transaction is open (at once otherwise). What it returns
  // reads the answer, raising what GetProfile would.
  virtual std::function<Variant()> GetProfileLater(const std::string& descriptor,
                                                   const std::string& category,
                                                   const std::string& key) = 0;
};

}  // namespace fa
