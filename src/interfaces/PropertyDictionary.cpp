/*
 * Entries sit in a vector in the order added, and a hash map from the upper-cased key gives each
 * one's position, so entries cannot be removed or reordered without rebuilding the map.
 */
#include "interfaces/PropertyDictionary.h"

#include "values/Text.h"

#include <cctype>

namespace fa {

std::string PropertyDictionary::FoldCase(std::string_view key) { return ToUpperAscii(key); }

Variant PropertyDictionary::Value(std::string_view key) const {
  const auto it = index_.find(FoldCase(key));
  return it == index_.end() ? Variant() : entries_[it->second].second;
}

void PropertyDictionary::SetValue(std::string_view key, Variant value) {
  // A key already present keeps its position and first spelling: after "Name", storing "NAME"
  // replaces only the value.
  auto [it, inserted] = index_.try_emplace(FoldCase(key), entries_.size());
  if (inserted) {
    entries_.emplace_back(std::string(key), std::move(value));
  } else {
    entries_[it->second].second = std::move(value);
  }
}

bool PropertyDictionary::Lookup(std::string_view key, Variant* value) const {
  const auto it = index_.find(FoldCase(key));
  if (it == index_.end()) return false;
  if (value != nullptr) *value = entries_[it->second].second;
  return true;
}

std::shared_ptr<PropertyDictionary> PropertyDictionary::Clone() const {
  // The index holds positions, not pointers, so its copy fits the copied vector.
  return std::make_shared<PropertyDictionary>(*this);
}

void PropertyDictionary::Reserve(std::size_t count) {
  entries_.reserve(count);
  index_.reserve(count);
}

}  // namespace fa
