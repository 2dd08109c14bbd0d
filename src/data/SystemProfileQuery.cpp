/*
 * Keeps building the settings lookup apart from reading its rows, so a caller can run the
 * statement itself and still share the reading.
 */
#include "data/SystemProfileQuery.h"

#include "ado/BoundCommand.h"

namespace fa {

BoundStatement SystemProfileStatement(const std::string& category, const std::string& key) {
  return {"Select FValue From t_SystemProfile Where FCategory = ? And FKey = ?",
          {Variant(category), Variant(key)}};
}

std::optional<Variant> SystemProfileIn(Recordset& rows) {
  if (rows.Eof()) return std::nullopt;
  return rows.GetFields().Item(std::size_t{0}).Value();
}

std::optional<Variant> QuerySystemProfile(std::shared_ptr<Connection> connection,
                                          const std::string& category, const std::string& key) {
  // The rows from Query live until this full expression ends, and the returned optional holds its
  // own Variant by then.
  return SystemProfileIn(
      *BoundCommand(std::move(connection), SystemProfileStatement(category, key)).Query());
}

}  // namespace fa
