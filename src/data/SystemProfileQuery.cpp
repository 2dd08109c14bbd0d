#include "data/SystemProfileQuery.h"

#include "platform/AdoConstants.h"
#include "platform/BoundCommand.h"

namespace fa {

std::optional<Variant> QuerySystemProfile(std::shared_ptr<Connection> connection,
                                          const std::string& category, const std::string& key) {
  const auto rows =
      BoundCommand(std::move(connection),
                   "Select FValue From t_SystemProfile Where FCategory = ? And FKey = ?")
          .Bind(Variant(category), ado::adVarChar, 30)
          .Bind(Variant(key), ado::adVarChar, 30)
          .Query();
  if (rows->Eof()) return std::nullopt;
  return rows->GetFields().Item(std::size_t{0}).Value();
}

}  // namespace fa
