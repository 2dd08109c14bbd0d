/*
 * Reads the client's machine and address out of the descriptor text and hands them, with the
 * entry, to the log component. Any exception on the way becomes an empty value or false.
 */
#include "services/OperationLog.h"

#include "interfaces/ILogServer.h"
#include "interfaces/ProgIds.h"
#include "runtime/ComponentRegistry.h"
#include "values/Text.h"

namespace fa {

std::string GetDescriptorValue(std::string_view name, std::string_view descriptor) noexcept {
  try {
    if (descriptor.empty()) return {};
    std::string text(descriptor);
    // The added ";" gives the last value an end too, so the search below finds one.
    if (text.back() != ';') text += ';';
    const std::string wanted = ToUpperAscii(name) + "=";
    const std::size_t at = ToUpperAscii(text).find(wanted);
    if (at == std::string::npos) return {};
    const std::size_t start = at + wanted.size();
    // Upper-casing ASCII keeps every offset: in "Language=CHS;MachineName=PC7;" the name is found
    // at 13, the value starts at 25 and ends before 28.
    return text.substr(start, text.find(';', start) - start);
  } catch (...) {
    return {};
  }
}

bool WriteOperationLog(const CDataSource& data_source, const std::string& log_code,
                       std::int32_t kind, const std::string& description) noexcept {
  try {
    const std::string& descriptor = data_source.ParseObject->PropsString();
    const std::string ip = GetDescriptorValue("IP", descriptor);
    const std::string machine = GetDescriptorValue("MachineName", descriptor);
    const auto log = ComponentRegistry::Instance().CreateAs<ILogServer>(progid::kLogServer);
    return log->WriteLog(descriptor, log_code, kind, description, machine, ip).ToBool();
  } catch (...) {
    return false;
  }
}

}  // namespace fa
