// The card tables that may refer to a usage status, and the one statement
// that counts a status's cards in all of them.
#pragma once

#include <cstdint>
#include <memory>

#include "ado/Connection.h"
#include "ado/HeldRows.h"

namespace fa {

struct CardTable {
  const char* name;
  const char* display_name;  // as a refusal names it, translated
};

// In the order they are searched.
inline constexpr CardTable kCardTables[] = {
    {"T_FaCard", "卡片基本信息表"},
    {"T_FaBalCard", "卡片状况表"},
};

// The status's card count in each table of kCardTables, in their order, as
// the one row of a statement held on `connection` until read.
[[nodiscard]] HeldRows HoldCardCounts(const std::shared_ptr<Connection>& connection,
                                      std::int32_t status_id);

}  // namespace fa
