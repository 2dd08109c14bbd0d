#include "services/SystemProfileLookup.h"

#include "platform/AdoConstants.h"
#include "platform/Command.h"

namespace fa {

Variant GetSystemProfile(const CDataSource& data_source, const std::string& key,
                         const std::string& category, const std::optional<Variant>& fallback) {
  auto command = Command::Create();
  command->SetActiveConnection(data_source.Connection());
  command->SetCommandType(ado::adCmdText);
  command->SetCommandTimeout(0);
  command->SetCommandText("Select FValue From t_SystemProfile Where FCategory = ? And FKey = ?");
  command->GetParameters().Append(
      Command::CreateParameter("", ado::adVarChar, ado::adParamInput, 30, Variant(category)));
  command->GetParameters().Append(
      Command::CreateParameter("", ado::adVarChar, ado::adParamInput, 30, Variant(key)));
  const auto rows = command->Execute();
  if (!rows->Eof()) return rows->GetFields().Item(std::size_t{0}).Value();
  return fallback.value_or(Variant(std::string()));
}

}  // namespace fa
