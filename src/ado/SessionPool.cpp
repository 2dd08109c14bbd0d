#include "ado/SessionPool.h"

namespace fa {

SessionPool& SessionPool::Instance() {
  // Never destroyed: sessions may be released by objects that outlive
  // static destruction order.
  static auto* const pool = new SessionPool();  // NOLINT: intentionally leaked
  return *pool;
}

std::shared_ptr<Session> SessionPool::Acquire(const std::string& connect_string) {
  std::unique_ptr<Session> session;
  while (!session) {
    {
      const std::lock_guard lock(mutex_);
      auto it = idle_.find(connect_string);
      if (it == idle_.end() || it->second.empty()) break;
      session = std::move(it->second.back());
      it->second.pop_back();
    }
    // A session whose server went away while it sat here is dropped
    // (outside the lock) rather than handed out to fail.
    if (!session->StillConnected()) session.reset();
  }
  if (!session) session = Provider::ForConnectString(connect_string).Open(connect_string);
  return std::shared_ptr<Session>(session.release(), [this, connect_string](Session* released) {
    Release(connect_string, std::unique_ptr<Session>(released));
  });
}

void SessionPool::Release(const std::string& connect_string, std::unique_ptr<Session> session) {
  try {
    if (session->InTransaction()) {
      session->ForgetSettings();
      session->DropHeld();
      session->Rollback();
    }
  } catch (const ComError&) {
    return;  // a session that cannot roll back is not reused
  }
  if (!session->Healthy()) return;
  const std::lock_guard lock(mutex_);
  auto& sessions = idle_[connect_string];
  if (sessions.size() < kMaxIdlePerString) sessions.push_back(std::move(session));
}

void SessionPool::Clear() {
  std::map<std::string, std::vector<std::unique_ptr<Session>>> dropped;
  const std::lock_guard lock(mutex_);
  dropped.swap(idle_);
}

}  // namespace fa
