// A keyed dictionary of text keys to Variant values. Keys compare without
// regard to ASCII case; entries keep the order in which they were added.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "values/Variant.h"

namespace fa {

class PropertyDictionary : public Object {
 public:
  using Entry = std::pair<std::string, Variant>;

  static std::shared_ptr<PropertyDictionary> Create() {
    return std::make_shared<PropertyDictionary>();
  }

  // The value under `key`; empty when the key is absent.
  [[nodiscard]] Variant Value(std::string_view key) const;
  // Stores `value` under `key`, adding the key (with the spelling given)
  // when absent and replacing the value otherwise.
  void SetValue(std::string_view key, Variant value);
  // True when `key` is present; the value is then copied into `value`.
  bool Lookup(std::string_view key, Variant* value = nullptr) const;
  // A new dictionary with the same entries; later changes to either do not
  // reach the other (object values are shared references, as in COM).
  [[nodiscard]] std::shared_ptr<PropertyDictionary> Clone() const;

  [[nodiscard]] std::size_t Count() const { return entries_.size(); }
  [[nodiscard]] const std::vector<Entry>& Entries() const { return entries_; }
  void Reserve(std::size_t count);

 private:
  static std::string FoldCase(std::string_view key);

  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;  // case-folded key -> entry
};

}  // namespace fa
