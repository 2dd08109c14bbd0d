// The process-wide store of shared properties ("MTxSpm.SharedPropertyGroupManager.1"):
// named groups of properties, found by name or by position, that live until
// the process ends. Every single read or write of a property is atomic; nothing
// spans more than one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "values/Variant.h"

namespace fa {

// Isolation and release modes of a group. Only LockSetGet and Process exist here:
// the callers ask for nothing else.
enum class LockMode { kSetGet = 0 };
enum class ReleaseMode { kProcess = 1 };

class SharedProperty {
 public:
  [[nodiscard]] Variant Value() const;
  void SetValue(Variant value);

 private:
  mutable std::mutex mutex_;
  Variant value_;
};

class SharedPropertyGroup {
 public:
  explicit SharedPropertyGroup(std::string name) : name_(std::move(name)) {}

  [[nodiscard]] const std::string& Name() const { return name_; }

  // The property of that name (names compare without regard to case),
  // created empty when absent. `existed` (optional) tells which.
  std::shared_ptr<SharedProperty> CreateProperty(const std::string& name, bool* existed = nullptr);
  // The existing property; raises ComError when there is none.
  [[nodiscard]] std::shared_ptr<SharedProperty> Property(const std::string& name) const;
  std::shared_ptr<SharedProperty> CreatePropertyByPosition(std::int32_t position,
                                                           bool* existed = nullptr);
  [[nodiscard]] std::shared_ptr<SharedProperty> PropertyByPosition(std::int32_t position) const;

  // Serializes the loads of one group: a loader holds it while it fills the
  // group, so a reader that takes it too never sees a half-filled group.
  [[nodiscard]] std::mutex& LoadMutex() { return load_mutex_; }

 private:
  const std::string name_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<SharedProperty>> by_name_;  // upper-cased names
  std::map<std::int32_t, std::shared_ptr<SharedProperty>> by_position_;
  std::mutex load_mutex_;
};

class SharedPropertyGroupManager : public Object {
 public:
  // The group of that name (case counts, as in the host), created when
  // absent. `existed` (optional) tells whether it was there already.
  std::shared_ptr<SharedPropertyGroup> CreatePropertyGroup(const std::string& name,
                                                           LockMode lock_mode,
                                                           ReleaseMode release_mode,
                                                           bool* existed = nullptr);
};

}  // namespace fa
