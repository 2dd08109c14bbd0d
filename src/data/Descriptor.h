// A connection descriptor as the outside components read the text they are
// handed: with the component's own parser grammar (CParse), so that the
// access check, the log and the settings work on the very database, user
// and language that the component's own statements use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/CParse.h"

namespace fa {

class Descriptor {
 public:
  // Raises ComError 457 when a key comes twice.
  explicit Descriptor(std::string_view text);

  // The value under `key` (any letter case); nothing when absent.
  [[nodiscard]] std::optional<std::string> Get(std::string_view key) const;
  [[nodiscard]] std::string GetOr(std::string_view key, std::string fallback) const;
  // The user's id ("UserID"); nothing when absent or no number.
  [[nodiscard]] std::optional<std::int32_t> UserId() const;
  // Every entry, in the order of the text.
  [[nodiscard]] const CParse::Entries& Entries() const { return entries_; }

 private:
  CParse::Entries entries_;
};

}  // namespace fa
