// The connections a listener has open: their number in total and by
// client address (each capped), and a way to reach them all when the
// service stops. Connections register and leave from any thread.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace fa {

// What the registry can ask of a connection, on any thread.
class ManagedConnection {
 public:
  virtual ~ManagedConnection() = default;
  // Ends the connection at the first moment no request is being answered:
  // at once when it waits for one, else after the answer.
  virtual void Stop() = 0;
  // Ends the connection now, answered or not.
  virtual void Abort() = 0;
};

class ConnectionRegistry {
 public:
  ConnectionRegistry(std::size_t max_total, std::size_t max_per_client)
      : max_total_(max_total), max_per_client_(max_per_client) {}

  // Whether one more connection from `client` is within both caps; when it
  // is, it is counted (Leave uncounts it). False once stopping.
  bool Admit(const std::string& client);
  // Adds an admitted connection to those StopAll and AbortAll reach.
  void Track(const std::shared_ptr<ManagedConnection>& connection);
  // Uncounts a connection of `client`, tracked or not.
  void Leave(const ManagedConnection* connection, const std::string& client);

  // Admits no more, and stops every connection (see ManagedConnection).
  void StopAll();
  void AbortAll();
  [[nodiscard]] std::size_t Count() const;

 private:
  mutable std::mutex mutex_;
  const std::size_t max_total_;
  const std::size_t max_per_client_;
  bool stopping_ = false;
  std::size_t total_ = 0;
  std::unordered_map<std::string, std::size_t> per_client_;
  std::map<const ManagedConnection*, std::weak_ptr<ManagedConnection>> tracked_;
};

}  // namespace fa
