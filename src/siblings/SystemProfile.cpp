#include "siblings/SystemProfile.h"

#include "platform/Command.h"
#include "siblings/SiblingSupport.h"

namespace fa {

Variant SystemProfile::GetProfile(const std::string& descriptor_text, const std::string& category,
                                  const std::string& key) {
  const Descriptor descriptor(descriptor_text);
  auto command = Command::Create();
  command->SetActiveConnection(SiblingSupport::Open(descriptor, "OrvBase.SystemProfile"));
  command->SetCommandText("SELECT FValue FROM t_SystemProfile WHERE FCategory = ? AND FKey = ?");
  command->GetParameters().Append(Command::CreateParameter("", 200, 1, 30, Variant(category)));
  command->GetParameters().Append(Command::CreateParameter("", 200, 1, 30, Variant(key)));
  const auto rows = command->Execute();
  if (rows->Eof()) return Variant::MakeNull();
  return rows->GetFields().Item(std::size_t{0}).Value();
}

}  // namespace fa
