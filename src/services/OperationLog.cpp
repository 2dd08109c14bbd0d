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

namespace {

// Hands the entry to the log component with the descriptor's "MachineName"
// and "IP"; `hand` calls WriteLog or HoldLog.
template <typename Hand>
auto HandToLogServer(const CDataSource& data_source, const std::string& log_code, std::int32_t kind,
                     const std::string& description, Hand hand) {
  const std::string& descriptor = data_source.ParseObject->PropsString();
  const std::string ip = GetDescriptorValue("IP", descriptor);
  const std::string machine = GetDescriptorValue("MachineName", descriptor);
  const auto log = ComponentRegistry::Instance().CreateAs<ILogServer>(progid::kLogServer);
  return hand(*log, descriptor, log_code, kind, description, machine, ip);
}

}  // namespace

bool WriteOperationLog(const CDataSource& data_source, const std::string& log_code,
                       std::int32_t kind, const std::string& description) noexcept {
  try {
    return HandToLogServer(
        data_source, log_code, kind, description,
        [](ILogServer& log, const auto&... entry) { return log.WriteLog(entry...).ToBool(); });
  } catch (...) {
    return false;
  }
}

void HoldOperationLog(const CDataSource& data_source, const std::string& log_code,
                      std::int32_t kind, const std::string& description) noexcept {
  try {
    HandToLogServer(data_source, log_code, kind, description,
                    [](ILogServer& log, const auto&... entry) { log.HoldLog(entry...); });
  } catch (...) {
    // Nothing to report to: the caller reads no outcome.
  }
}

}  // namespace fa
