// What the same-work floors check of a call before they write, the same on
// both engines: the widths of the values, and where a new code goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fa::bench {

// Raises the floor's refusal, `why`.
[[noreturn]] void Refuse(const std::string& why);

// A setting's text as a truth value: a missing setting is off.
bool IsOn(std::string_view setting);

// The values the caller writes must fit their columns: SQLite would store
// a longer text as it comes.
void CheckWidths(const std::string& number, const std::string& name);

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
  void RefuseIfBad(std::optional<std::int32_t> self = std::nullopt) const;
};

}  // namespace fa::bench
