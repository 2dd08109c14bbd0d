// Reading of connection strings: "key=value;key=value", a value in braces
// may hold ";" and "=". Keys compare without regard to case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "values/Text.h"

namespace fa {

using TextEntries = std::vector<std::pair<std::string, std::string>>;

// The value of the first of `entries` named `key` (keys compare without
// regard to case); nothing when none is.
std::optional<std::string> FindEntry(const TextEntries& entries, std::string_view key);

class ConnectionString {
 public:
  explicit ConnectionString(std::string_view text);

  // The value of the first entry named `key`, braces removed.
  [[nodiscard]] std::optional<std::string> Get(std::string_view key) const;
  [[nodiscard]] std::string GetOr(std::string_view key, std::string fallback) const;
  [[nodiscard]] const TextEntries& Entries() const { return entries_; }
  // The text again, without the entries named `key`; values that need them
  // get their braces back.
  [[nodiscard]] std::string Without(std::string_view key) const;

  // "key=value;", the value in braces where it would not read back
  // otherwise: when it holds ";", begins with "{", or has white space at
  // either end.
  static std::string FormatEntry(std::string_view key, std::string_view value);

 private:
  TextEntries entries_;
};

}  // namespace fa
