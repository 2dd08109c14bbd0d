// Default key numbering: the next key of each table in t_KeyNumber.
#pragma once

#include "interfaces/ITakeNumber.h"

namespace fa {

class TakeNumber : public ITakeNumber {
 public:
  // Moves the table's counter (the dialect's MoveKeyCounterStatement) and
  // reads it back in one transaction, the caller's or one of its own: a
  // concurrent caller waits on the counter's lock and gets the key after
  // ours, and two first requests for a table cannot both create its
  // counter. Raises the database's error.
  Variant GetNextNumber(const std::string& descriptor, std::string& table_name, std::int32_t seed,
                        std::int32_t increment) override;
};

}  // namespace fa
