// The one exception type of the component: a raised error as a COM client
// sees it (number, source, description, help file, help context), plus the
// SQLSTATE and native code when a database reported it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace fa {

// Error numbers used across layers.
inline constexpr std::int32_t kErrInvalidProcedureCall = 5;
inline constexpr std::int32_t kErrTypeMismatch = 13;
inline constexpr std::int32_t kErrInvalidUseOfNull = 94;
inline constexpr std::int32_t kErrCannotCreateObject = 429;
inline constexpr std::int32_t kErrDuplicateKey = 457;
inline constexpr std::int32_t E_FAIL_CODE = static_cast<std::int32_t>(0x80004005);
inline constexpr std::int32_t E_ACCESSDENIED_CODE = static_cast<std::int32_t>(0x80070005);
inline constexpr std::int32_t CONTEXT_E_ABORTED = static_cast<std::int32_t>(0x8004E002);

class ComError : public std::runtime_error {
 public:
  ComError(std::int32_t number, std::string source, std::string description,
           std::string help_file = {}, std::int32_t help_context = 0);

  [[nodiscard]] std::int32_t Number() const { return number_; }
  [[nodiscard]] const std::string& Source() const { return source_; }
  [[nodiscard]] const std::string& Description() const { return description_; }
  [[nodiscard]] const std::string& HelpFile() const { return help_file_; }
  [[nodiscard]] std::int32_t HelpContext() const { return help_context_; }

  // Set only for errors that a database reported.
  [[nodiscard]] const std::string& SqlState() const { return sql_state_; }
  [[nodiscard]] std::int32_t NativeError() const { return native_error_; }
  ComError& WithDiagnostics(std::string sql_state, std::int32_t native_error);

 private:
  std::int32_t number_;
  std::string source_;
  std::string description_;
  std::string help_file_;
  std::int32_t help_context_;
  std::string sql_state_;
  std::int32_t native_error_ = 0;
};

}  // namespace fa
