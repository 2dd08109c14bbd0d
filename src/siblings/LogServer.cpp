#include "siblings/LogServer.h"

#include "platform/Command.h"
#include "siblings/SiblingSupport.h"

namespace fa {

namespace {

constexpr const char* kSource = "OrvBase.LogServer";

Variant UserIdOf(const ConnectionString& descriptor) {
  Variant user;
  if (const auto text = descriptor.Get("UserID");
      text && ChangeType(user, Variant(*text), VT_I4) == S_OK_CODE) {
    return user;
  }
  return Variant::MakeNull();
}

}  // namespace

Variant LogServer::WriteLog(const std::string& descriptor_text, const std::string& log_code,
                            std::int32_t kind, const std::string& description,
                            const std::string& machine_name, const std::string& ip_address) {
  const ConnectionString descriptor(descriptor_text);
  auto command = Command::Create();
  command->SetActiveConnection(SiblingSupport::Open(descriptor, kSource));
  command->SetCommandText(
      "INSERT INTO t_OperationLog (FUserID, FLogCode, FKind, FDescription, FMachineName, FIP, "
      "FDescriptor) VALUES (?, ?, ?, ?, ?, ?, ?)");
  auto& parameters = command->GetParameters();
  parameters.Append(Command::CreateParameter("", 3, 1, 4, UserIdOf(descriptor)));
  parameters.Append(Command::CreateParameter("", 200, 1, 20, Variant(log_code)));
  parameters.Append(Command::CreateParameter("", 3, 1, 4, Variant(kind)));
  parameters.Append(Command::CreateParameter("", 200, 1, 255, Variant(description)));
  parameters.Append(Command::CreateParameter("", 200, 1, 80, Variant(machine_name)));
  parameters.Append(Command::CreateParameter("", 200, 1, 64, Variant(ip_address)));
  parameters.Append(Command::CreateParameter(
      "", 201, 1, 0, Variant(SiblingSupport::WithoutSecrets(descriptor_text))));
  std::int64_t written = 0;
  command->Execute(&written);
  return Variant(written == 1);
}

}  // namespace fa
