// The class factory: creates components by program identifier. Default
// implementations are registered at start; a host or a test may register
// its own under the same identifier, replacing the default.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "values/ComError.h"
#include "values/Variant.h"

namespace fa {

class ComponentRegistry {
 public:
  using Factory = std::function<std::shared_ptr<Object>()>;

  // The process-wide registry. Safe for concurrent use.
  static ComponentRegistry& Instance();

  // Registers (or replaces) the factory of `prog_id`; identifiers compare
  // without regard to case, as COM's do.
  void Register(const std::string& prog_id, Factory factory);
  // Registers `factory` and returns the factory it replaced (empty if none).
  Factory Replace(const std::string& prog_id, Factory factory);
  // Removes the registration; later creations of it fail.
  void Unregister(const std::string& prog_id);
  [[nodiscard]] bool IsRegistered(const std::string& prog_id) const;

  // A new object of `prog_id`. Raises ComError 429 when nothing is
  // registered under it or the factory fails to produce one.
  [[nodiscard]] std::shared_ptr<Object> Create(const std::string& prog_id) const;

  // Create, then the interface T of the object. Raises ComError 429 when the
  // object does not offer T.
  template <typename T>
  [[nodiscard]] std::shared_ptr<T> CreateAs(const std::string& prog_id) const {
    auto typed = std::dynamic_pointer_cast<T>(Create(prog_id));
    if (!typed) throw CannotCreate(prog_id, "the component does not offer the interface asked for");
    return typed;
  }

  static ComError CannotCreate(const std::string& prog_id, const std::string& why);

 private:
  ComponentRegistry() = default;
  [[nodiscard]] Factory FindFactory(const std::string& prog_id) const;

  mutable std::mutex mutex_;
  std::map<std::string, Factory> factories_;  // keyed by upper-cased identifier
};

// Replaces a registration for the life of a scope and puts the earlier one
// back afterwards; for tests and hosts that swap a component for a while.
class ScopedRegistration {
 public:
  ScopedRegistration(std::string prog_id, ComponentRegistry::Factory factory);
  ~ScopedRegistration();
  ScopedRegistration(const ScopedRegistration&) = delete;
  ScopedRegistration& operator=(const ScopedRegistration&) = delete;

 private:
  std::string prog_id_;
  ComponentRegistry::Factory previous_;
};

}  // namespace fa
