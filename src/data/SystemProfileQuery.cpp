#include "data/SystemProfileQuery.h"

#include "ado/AdoConstants.h"
#include "ado/BoundCommand.h"
#include "ado/LaterRows.h"

namespace fa {

namespace {

BoundCommand SettingQuery(std::shared_ptr<Connection> connection, const std::string& category,
                          const std::string& key) {
  BoundCommand command(std::move(connection),
                       "Select FValue From t_SystemProfile Where FCategory = ? And FKey = ?");
  command.Bind(Variant(category), ado::adVarChar, 30).Bind(Variant(key), ado::adVarChar, 30);
  return command;
}

std::optional<Variant> SettingIn(Recordset& rows) {
  if (rows.Eof()) return std::nullopt;
  return rows.GetFields().Item(std::size_t{0}).Value();
}

}  // namespace

std::optional<Variant> QuerySystemProfile(std::shared_ptr<Connection> connection,
                                          const std::string& category, const std::string& key) {
  return SettingIn(*SettingQuery(std::move(connection), category, key).Query());
}

std::function<std::optional<Variant>()> QuerySystemProfileLater(
    std::shared_ptr<Connection> connection, const std::string& category, const std::string& key) {
  auto rows =
      std::make_shared<LaterRows>(SettingQuery(std::move(connection), category, key).QueryLater());
  return [rows] { return SettingIn(*rows->Get()); };
}

}  // namespace fa
