// Connections that do the service no good, held open for as long as the
// object lives: idle ones that never send a byte, and slow ones that send
// a request's headers a line at a time and never finish. Whichever the
// server closes at its deadline is opened again at once, so the crowd
// keeps its size through a measured run.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace fa::bench {

class ConnectionCrowd {
 public:
  ConnectionCrowd(int port, int idle, int slow);
  ~ConnectionCrowd();
  ConnectionCrowd(const ConnectionCrowd&) = delete;
  ConnectionCrowd& operator=(const ConnectionCrowd&) = delete;

 private:
  struct Member {
    int fd = -1;
    bool slow = false;
  };

  // A new connection for `member`, its request line sent when it is slow.
  void Open(Member& member) const;
  // Every round: a header line from each slow member, and each member the
  // server has closed opened again.
  void Tend();

  const int port_;
  std::vector<Member> members_;
  std::atomic<bool> done_{false};
  std::thread tender_;
};

}  // namespace fa::bench
