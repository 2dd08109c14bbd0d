#include "status/CardCounts.h"

#include <iterator>
#include <string>
#include <utility>

#include "ado/BoundCommand.h"

namespace fa {

HeldRows HoldCardCounts(const std::shared_ptr<Connection>& connection, std::int32_t status_id) {
  std::string text = "Select ";
  for (const CardTable& table : kCardTables) {
    if (text.size() > 7) text += ", ";
    text += std::string("(Select Count(*) from ") + table.name + " Where FStatusId=?)";
  }
  BoundCommand command(connection, std::move(text));
  for (std::size_t i = 0; i < std::size(kCardTables); ++i) command.Bind(status_id);
  return command.HoldQuery();
}

}  // namespace fa
