/*
 * Keeps a map from upper-cased identifiers to factories and creates objects through it. Every
 * access to the map holds the mutex, but factories run after it is released. ScopedRegistration
 * builds on Replace, keeping the earlier factory until its scope ends.
 */
#include "runtime/ComponentRegistry.h"

#include "values/Text.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace fa {

namespace {

// Program identifiers compare without regard to case.
std::string Key(const std::string& prog_id) { return ToUpperAscii(prog_id); }

}  // namespace

ComponentRegistry& ComponentRegistry::Instance() {
  // Built on the first call; the language makes that initialization thread-safe.
  static ComponentRegistry registry;
  return registry;
}

void ComponentRegistry::Register(const std::string& prog_id, Factory factory) {
  const std::lock_guard lock(mutex_);
  factories_[Key(prog_id)] = std::move(factory);
}

ComponentRegistry::Factory ComponentRegistry::Replace(const std::string& prog_id, Factory factory) {
  const std::lock_guard lock(mutex_);
  // An unknown identifier gets an empty slot here, so the exchange returns an empty factory. One
  // lock covers both reading and writing the slot.
  Factory& slot = factories_[Key(prog_id)];
  return std::exchange(slot, std::move(factory));
}

void ComponentRegistry::Unregister(const std::string& prog_id) {
  const std::lock_guard lock(mutex_);
  factories_.erase(Key(prog_id));
}

bool ComponentRegistry::IsRegistered(const std::string& prog_id) const {
  // An entry holding an empty factory counts as unregistered.
  return static_cast<bool>(FindFactory(prog_id));
}

ComponentRegistry::Factory ComponentRegistry::FindFactory(const std::string& prog_id) const {
  const std::lock_guard lock(mutex_);
  const auto it = factories_.find(Key(prog_id));
  // Returns a copy, which stays usable if the entry is replaced once the lock is gone.
  return it == factories_.end() ? Factory{} : it->second;
}

std::shared_ptr<Object> ComponentRegistry::Create(const std::string& prog_id) const {
  // The factory runs outside the lock: it may itself create components.
  const Factory factory = FindFactory(prog_id);
  if (!factory) throw CannotCreate(prog_id, "no component is registered under this name");
  std::shared_ptr<Object> object = factory();
  if (!object) throw CannotCreate(prog_id, "the factory produced no object");
  return object;
}

ComError ComponentRegistry::CannotCreate(const std::string& prog_id, const std::string& why) {
  return ComError(kErrCannotCreateObject, "ComponentRegistry",
                  "ActiveX component can't create object: " + prog_id + " (" + why + ")");
}

// prog_id_ is declared before previous_, so it is already set when Replace reads it.
ScopedRegistration::ScopedRegistration(std::string prog_id, ComponentRegistry::Factory factory)
    : prog_id_(std::move(prog_id)),
      previous_(ComponentRegistry::Instance().Replace(prog_id_, std::move(factory))) {}

ScopedRegistration::~ScopedRegistration() {
  ComponentRegistry& registry = ComponentRegistry::Instance();
  // Nested scopes for one identifier must end in reverse order, or an older factory would be put
  // back too early.
  if (previous_) {
    registry.Register(prog_id_, previous_);
  } else {
    registry.Unregister(prog_id_);
  }
}

}  // namespace fa
