// A status as the people who keep the tree read it: its row, and how many
// asset cards use it (which is why a status in use cannot be deleted).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "interfaces/PropertyDictionary.h"

namespace fa {

struct StatusWithCards {
  std::shared_ptr<PropertyDictionary> row;  // as StatusInfo::GetDetail gives it
  std::int64_t cards = 0;                   // in every card table together
};

class StatusDetail {
 public:
  // The status with FID `id`, its row and its count read together. Raises
  // what StatusInfo::GetDetail raises, and the database's errors.
  static StatusWithCards ById(const std::string& dsn, std::int32_t id);
  // The status with code `number`; raises as StatusInfo::GetDetailByNumber.
  static StatusWithCards ByNumber(const std::string& dsn, const std::string& number);
};

}  // namespace fa
