// A TCP connection to a loopback port that sends exactly the bytes it is
// given, as slowly or as oddly as a test likes: for the requests no HTTP
// client library would send.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace fa::test {

class RawConnection {
 public:
  // Connects to 127.0.0.1:`port`; `receive_buffer` > 0 shrinks the
  // socket's receive buffer first, so that an answer not read stays with
  // the server. Connected() tells whether it worked.
  explicit RawConnection(int port, int receive_buffer = 0);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  [[nodiscard]] bool Connected() const { return fd_ >= 0; }
  // False once the server has closed or reset the connection.
  bool Send(std::string_view bytes);
  // What arrives until the server closes the connection or `wait` passes.
  std::string ReadUntilClosed(std::chrono::milliseconds wait);
  // What arrives until `part` has come (the text read so far, `part`
  // included), or until close or `wait`; a wait of 0 takes only what has
  // come already.
  std::string ReadUntil(std::string_view part, std::chrono::milliseconds wait);
  // Whether the server closed the connection within `wait` (anything it
  // sent before is read and dropped).
  bool ClosedWithin(std::chrono::milliseconds wait);

 private:
  // One read of what has come, waiting at most until `deadline`; false at
  // the end of the stream or the deadline.
  bool ReadSome(std::string& into, std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  bool closed_ = false;
};

}  // namespace fa::test
