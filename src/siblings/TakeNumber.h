// Default key numbering: the next key of each table in t_KeyNumber.
#pragma once

#include "outside/ITakeNumber.h"

namespace fa {

class TakeNumber : public ITakeNumber {
 public:
  // The row of the table is updated before it is read, so a concurrent
  // caller waits on its lock until this caller's transaction ends and then
  // reads the number after ours. Raises the database's error.
  Variant GetNextNumber(const std::string& descriptor, std::string& table_name, std::int32_t seed,
                        std::int32_t increment) override;
};

}  // namespace fa
