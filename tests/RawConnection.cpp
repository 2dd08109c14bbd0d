/*
 * Drives a blocking IPv4 socket with plain POSIX calls. A failed connect leaves the descriptor at
 * -1, which is what Connected() tests. Reading goes through ReadSome, one chunk a call, and the
 * public read methods repeat it under a single deadline. ReadSome also sets closed_, which is
 * never cleared and tells an ended stream from a mere timeout.
 */
#include "RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace fa::test {

RawConnection::RawConnection(int port, int receive_buffer) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) return;
  if (receive_buffer > 0) {
    // Set before connect, because TCP agrees on the window scale in the handshake.
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a write to a closed peer return an error; a SIGPIPE would end the test
    // process.
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool RawConnection::ReadSome(std::string& into, std::chrono::steady_clock::time_point deadline) {
  if (closed_) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  pollfd waiting{fd_, POLLIN, 0};
  // Past the deadline, only what has already come is taken.
  if (poll(&waiting, 1, std::max(0, static_cast<int>(left.count()))) <= 0) return false;
  char buffer[16384];
  const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
  if (got <= 0) {
    closed_ = true;
    return false;
  }
  into.append(buffer, static_cast<std::size_t>(got));
  return true;
}

std::string RawConnection::ReadUntilClosed(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::string text;
  while (ReadSome(text, deadline)) {
  }
  return text;
}

std::string RawConnection::ReadUntil(std::string_view part, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::string text;
  // The whole text is searched each time, so a part split across two reads is found; bytes that
  // came behind it are returned too.
  while (text.find(part) == std::string::npos && ReadSome(text, deadline)) {
  }
  return text;
}

bool RawConnection::ClosedWithin(std::chrono::milliseconds wait) {
  ReadUntilClosed(wait);
  return closed_;
}

}  // namespace fa::test
