// The one exception type of the component: a raised error as a COM client
// sees it (number, source, description, help file, help context), plus the
// SQLSTATE and native code when a database reported it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "values/ErrorNumbers.h"

namespace fa {

// What a refusal is about, for a caller that must answer in kind (a network
// service choosing its status code) without reading the translated text.
// Errors that the component does not classify stay kUnclassified; their
// number tells the rest.
enum class ErrorKind {
  kUnclassified,
  kInvalidInput,  // the request itself is wrong: a bad id, order or value
  kNotFound,      // the status asked for does not exist
  kConflict,      // the tree as it stands forbids it: code taken, in use, children
};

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

  [[nodiscard]] ErrorKind Kind() const { return kind_; }
  ComError& WithKind(ErrorKind kind) {
    kind_ = kind;
    return *this;
  }

 private:
  std::int32_t number_;
  std::string source_;
  std::string description_;
  std::string help_file_;
  std::int32_t help_context_;
  std::string sql_state_;
  std::int32_t native_error_ = 0;
  ErrorKind kind_ = ErrorKind::kUnclassified;
};

}  // namespace fa
