/*
 * Keeps shared values for the whole process in three layers: a static store of groups, the groups
 * with their properties, and the properties with their values. A caller gets a group from the
 * manager, then a property from the group, by name or by position, and reads or writes its value.
 * Each layer has its own mutex, held just for the one lookup or copy, and what is handed out is a
 * shared_ptr that stays usable after the lock is gone. Reading a value and writing back a changed
 * one therefore takes two locks, and another thread may write in between.
 */
#include "runtime/SharedPropertyGroupManager.h"

#include <algorithm>
#include <cctype>

#include "values/ComError.h"
#include "values/Text.h"

namespace fa {

namespace {

constexpr const char* kSource = "SharedPropertyGroup";

// The groups of the process. Groups are never released: their mode is
// Process, so they live until the process ends.
struct GroupStore {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<SharedPropertyGroup>> groups;
};

// A function-local static is built on the first call, and the language makes that safe when
// several threads arrive at once.
GroupStore& Store() {
  static GroupStore store;
  return store;
}

template <typename Key>
std::shared_ptr<SharedProperty> FindOrCreate(std::map<Key, std::shared_ptr<SharedProperty>>& map,
                                             const Key& key, bool* existed) {
  // The null placeholder means a property is allocated just for a new key. The caller must hold
  // the mutex of the map, so that no other thread meets the null.
  auto [it, inserted] = map.try_emplace(key, nullptr);
  if (inserted) it->second = std::make_shared<SharedProperty>();
  if (existed) *existed = !inserted;
  return it->second;
}

}  // namespace

Variant SharedProperty::Value() const {
  // The returned copy is made before the guard is destroyed, so a concurrent SetValue cannot
  // change it halfway.
  const std::lock_guard lock(mutex_);
  return value_;
}

void SharedProperty::SetValue(Variant value) {
  const std::lock_guard lock(mutex_);
  value_ = std::move(value);
}

std::shared_ptr<SharedProperty> SharedPropertyGroup::CreateProperty(const std::string& name,
                                                                    bool* existed) {
  const std::lock_guard lock(mutex_);
  // Upper-casing makes "Total" and "TOTAL" one key; Property has to fold the name the same way to
  // find it.
  return FindOrCreate(by_name_, ToUpperAscii(name), existed);
}

std::shared_ptr<SharedProperty> SharedPropertyGroup::Property(const std::string& name) const {
  const std::lock_guard lock(mutex_);
  const auto it = by_name_.find(ToUpperAscii(name));
  if (it == by_name_.end()) {
    throw ComError(kErrInvalidArgument, kSource,
                   "The group " + name_ + " has no property named " + name);
  }
  return it->second;
}

std::shared_ptr<SharedProperty> SharedPropertyGroup::CreatePropertyByPosition(std::int32_t position,
                                                                              bool* existed) {
  const std::lock_guard lock(mutex_);
  // Positions have a map of their own: a property created here is not found by name, nor the
  // reverse.
  return FindOrCreate(by_position_, position, existed);
}

std::shared_ptr<SharedProperty> SharedPropertyGroup::PropertyByPosition(
    std::int32_t position) const {
  const std::lock_guard lock(mutex_);
  const auto it = by_position_.find(position);
  if (it == by_position_.end()) {
    throw ComError(
        kErrInvalidArgument, kSource,
        "The group " + name_ + " has no property at position " + std::to_string(position));
  }
  return it->second;
}

std::shared_ptr<SharedPropertyGroup> SharedPropertyGroupManager::CreatePropertyGroup(
    const std::string& name, LockMode /*lock_mode*/, ReleaseMode /*release_mode*/, bool* existed) {
  GroupStore& store = Store();
  const std::lock_guard lock(store.mutex);
  // The name is the key as given, so "A" and "a" are two groups.
  auto [it, inserted] = store.groups.try_emplace(name, nullptr);
  if (inserted) it->second = std::make_shared<SharedPropertyGroup>(name);
  if (existed) *existed = !inserted;
  return it->second;
}

}  // namespace fa
