#include "services/MethodCall.h"

#include "data/ModuleState.h"
#include "services/Localization.h"
#include "services/OperationLog.h"

namespace fa {

MethodCall::MethodCall(const std::string& dsn, bool read_only)
    : parser_(std::make_shared<CParse>()) {
  parser_->ParseString(dsn);
  data_source_.ParseObject = parser_;
  data_source_.SetIsReadOnly(read_only);
}

std::string MethodCall::Text(std::string_view key) const { return LocalizeText(key, Language()); }

void MethodCall::Refuse(const std::string& description, ErrorKind kind) const {
  throw ComError(kErrInvalidProcedureCall, ModuleState::ErrorSource(), description).WithKind(kind);
}

void MethodCall::Log(const std::string& log_code, std::int32_t kind,
                     const std::string& description) const {
  WriteOperationLog(data_source_, log_code, kind, description);
}

}  // namespace fa
