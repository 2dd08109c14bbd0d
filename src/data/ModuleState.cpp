/*
 * Keeps one record per thread, built on the thread's first access, and hands out references into
 * it, so callers on one thread share state without locks.
 */
#include "data/ModuleState.h"

namespace fa {

namespace {

struct ThreadState {
  std::string error_source;
  std::shared_ptr<IResourceLoader> loader;
  std::string loader_language;
};

ThreadState& State() {
  thread_local ThreadState state;
  return state;
}

}  // namespace

const std::string& ModuleState::ErrorSource() { return State().error_source; }

void ModuleState::SetErrorSource(std::string source) { State().error_source = std::move(source); }

std::shared_ptr<IResourceLoader>& ModuleState::ResourceLoader() { return State().loader; }

std::string& ModuleState::LoaderLanguageID() { return State().loader_language; }

void ModuleState::ReleaseResourceLoader() noexcept {
  // The slot is emptied before Unload runs, so a call back into this class during unloading finds
  // no loader and cannot unload it twice.
  std::shared_ptr<IResourceLoader> loader = std::move(State().loader);
  State().loader = nullptr;
  if (!loader) return;
  try {
    loader->Unload();
  } catch (...) {
    // A loader that fails to unload is dropped all the same.
  }
}

}  // namespace fa
