// The component's per-thread module state: the source of errors raised by
// the public method now running on the thread, and the cached message
// loader with the language it was set up for. Each thread has its own copy.
#pragma once

#include <memory>
#include <string>

#include "interfaces/IResourceLoader.h"

namespace fa {

class ModuleState {
 public:
  [[nodiscard]] static const std::string& ErrorSource();
  static void SetErrorSource(std::string source);

  [[nodiscard]] static std::shared_ptr<IResourceLoader>& ResourceLoader();
  [[nodiscard]] static std::string& LoaderLanguageID();

  // Unloads and drops the thread's loader, if any; the language stays.
  // Never throws.
  static void ReleaseResourceLoader() noexcept;
};

}  // namespace fa
