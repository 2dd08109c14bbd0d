// Reuse of database sessions outside transactions: opening a session costs
// far more than a statement, and every data access opens a connection.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ado/Provider.h"

namespace fa {

class SessionPool {
 public:
  // The process-wide pool. Safe for concurrent use.
  static SessionPool& Instance();

  // A session on `connect_string`: an idle one when there is one, else a new
  // one from the provider the string names. Releasing the last reference
  // gives the session back (rolled back first if a transaction was left
  // open); unhealthy sessions are dropped. Raises as the provider does.
  std::shared_ptr<Session> Acquire(const std::string& connect_string);

  // Drops every idle session (for tests and for a database that was removed).
  void Clear();

 private:
  SessionPool() = default;
  void Release(const std::string& connect_string, std::unique_ptr<Session> session);

  static constexpr std::size_t kMaxIdlePerString = 16;
  std::mutex mutex_;
  std::map<std::string, std::vector<std::unique_ptr<Session>>> idle_;
};

}  // namespace fa
