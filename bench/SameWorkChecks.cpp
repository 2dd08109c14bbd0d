/*
 * Turns a bad call into an exception before a floor lets it stand, judging value widths and a
 * filled NewCodePlace without touching a database itself.
 */
#include "SameWorkChecks.h"

#include <stdexcept>

#include "StatusSides.h"

namespace fa::bench {

void Refuse(const std::string& why) { throw std::runtime_error("same-work floor refuses: " + why); }

// Only these exact spellings are off, so "FALSE" or "no" counts as on.
bool IsOn(std::string_view setting) {
  return !setting.empty() && setting != "0" && setting != "false" && setting != "False";
}

void CheckWidths(const std::string& number, const std::string& name) {
  if (number.empty()) Refuse("a status needs a code");
  if (CharacterCount(number) > kNumberWidth || CharacterCount(name) > kNameWidth ||
      CharacterCount(LastSegmentOf(number)) > kShortNumberWidth) {
    Refuse("a value is longer than its column");
  }
}

void NewCodePlace::RefuseIfBad(std::optional<std::int32_t> self) const {
  if (taken) Refuse("the code is taken");
  if (parent_on_card) Refuse("a card uses the parent");
  if (parent_on_balance_card) Refuse("a card's state uses the parent");
  // An empty self equals no parent id that was found.
  if (has_parent && (!parent_id || parent_id == self)) Refuse("the parent code does not exist");
}

}  // namespace fa::bench
