/*
 * Counts open connections against a total and a per-client cap, and reaches the live ones at
 * shutdown. A connection is counted by Admit, made reachable by Track and uncounted by Leave,
 * under one mutex. Each successful Admit needs exactly one Leave, as the counts are unsigned and
 * would wrap below zero.
 */
#include "server/ConnectionRegistry.h"

#include <vector>

namespace fa {

bool ConnectionRegistry::Admit(const std::string& client) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Looking up an unknown client inserts a zero count, which a refusal must take out again, or
  // refused addresses would pile up in the map.
  std::size_t& from_client = per_client_[client];
  if (stopping_ || total_ >= max_total_ || from_client >= max_per_client_) {
    if (from_client == 0) per_client_.erase(client);
    return false;
  }
  ++total_;
  ++from_client;
  return true;
}

void ConnectionRegistry::Track(const std::shared_ptr<ManagedConnection>& connection) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Held weakly, so the registry does not keep a finished connection alive.
  tracked_[connection.get()] = connection;
}

void ConnectionRegistry::Leave(const ManagedConnection* connection, const std::string& client) {
  const std::lock_guard<std::mutex> lock(mutex_);
  tracked_.erase(connection);
  --total_;
  const auto from_client = per_client_.find(client);
  if (from_client != per_client_.end() && --from_client->second == 0) {
    per_client_.erase(from_client);
  }
}

void ConnectionRegistry::StopAll() {
  std::vector<std::shared_ptr<ManagedConnection>> live;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (const auto& [key, connection] : tracked_) {
      // A connection already being destroyed yields null and is skipped; the others stay alive
      // through these pointers until Stop has returned.
      if (auto held = connection.lock()) live.push_back(std::move(held));
    }
  }
  // Outside the lock: a connection that ends here leaves the registry.
  for (const auto& connection : live) connection->Stop();
}

void ConnectionRegistry::AbortAll() {
  std::vector<std::shared_ptr<ManagedConnection>> live;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [key, connection] : tracked_) {
      if (auto held = connection.lock()) live.push_back(std::move(held));
    }
  }
  for (const auto& connection : live) connection->Abort();
}

std::size_t ConnectionRegistry::Count() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return total_;
}

}  // namespace fa
