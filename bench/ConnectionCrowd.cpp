/*
 * Opens its loopback connections in the constructor, then has a background thread tend them every
 * 250 ms. The thread starts after members_ is filled and is joined before the sockets are closed,
 * so the vector needs no lock.
 */
#include "ConnectionCrowd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace fa::bench {

namespace {

constexpr auto kRound = std::chrono::milliseconds(250);

bool SendAll(int fd, const char* text) {
  // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
  // process.
  return ::send(fd, text, std::strlen(text), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(std::strlen(text));
}

// Whether the server has closed (or reset) the connection: it never sends
// these anything else before it does.
bool ClosedByServer(int fd) {
  pollfd waiting{fd, POLLIN, 0};
  if (::poll(&waiting, 1, 0) <= 0) return false;
  char byte;
  // Zero means an orderly close, negative a reset. A socket whose connect failed also ends up
  // here, which is how it gets its retry.
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

}  // namespace

ConnectionCrowd::ConnectionCrowd(int port, int idle, int slow) : port_(port) {
  members_.resize(static_cast<std::size_t>(idle + slow));
  for (int i = 0; i < idle + slow; ++i) {
    // With idle 3 and slow 2, members 3 and 4 are slow.
    members_[static_cast<std::size_t>(i)].slow = i >= idle;
    Open(members_[static_cast<std::size_t>(i)]);
  }
  tender_ = std::thread([this] {
    while (!done_) {
      std::this_thread::sleep_for(kRound);
      Tend();
    }
  });
}

ConnectionCrowd::~ConnectionCrowd() {
  done_ = true;
  tender_.join();
  for (const Member& member : members_) {
    if (member.fd >= 0) ::close(member.fd);
  }
}

void ConnectionCrowd::Open(Member& member) const {
  if (member.fd >= 0) ::close(member.fd);
  member.fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(member.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return;  // tried again next round
  }
  // The blank line that would end the headers is left out.
  if (member.slow) SendAll(member.fd, "GET /healthz HTTP/1.1\r\nHost: crowd\r\n");
}

void ConnectionCrowd::Tend() {
  for (Member& member : members_) {
    if (ClosedByServer(member.fd) || (member.slow && !SendAll(member.fd, "X-Slow: 1\r\n"))) {
      Open(member);
    }
  }
}

}  // namespace fa::bench
