// What the same-work floors check of a call before they write, the same on
// both engines: the widths of the values, and where a new code goes.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "StatusSides.h"

namespace fa::bench {

[[noreturn]] inline void Refuse(const std::string& why) {
  throw std::runtime_error("same-work floor refuses: " + why);
}

// A setting's text as a truth value: a missing setting is off.
inline bool IsOn(std::string_view setting) {
  return !setting.empty() && setting != "0" && setting != "false" && setting != "False";
}

// The values the caller writes must fit their columns: SQLite would store
// a longer text as it comes.
inline void CheckWidths(const std::string& number, const std::string& name) {
  if (number.empty()) Refuse("a status needs a code");
  if (CharacterCount(number) > kNumberWidth || CharacterCount(name) > kNameWidth ||
      CharacterCount(LastSegmentOf(number)) > kShortNumberWidth) {
    Refuse("a value is longer than its column");
  }
}

// Where a new code goes, as one statement reports it.
struct NewCodePlace {
  bool setting_on = false;
  bool taken = false;
  bool has_parent = false;
  std::optional<std::int32_t> parent_id;
  std::int32_t parent_level = 0;
  bool parent_on_card = false;
  bool parent_on_balance_card = false;

  // The component's refusals of a new code, in its order: the code taken,
  // a card on the parent, the parent missing. `self` is the status being
  // moved, which is never its own parent.
  void RefuseIfBad(std::optional<std::int32_t> self = std::nullopt) const {
    if (taken) Refuse("the code is taken");
    if (parent_on_card) Refuse("a card uses the parent");
    if (parent_on_balance_card) Refuse("a card's state uses the parent");
    if (has_parent && (!parent_id || parent_id == self)) Refuse("the parent code does not exist");
  }
};

}  // namespace fa::bench
