/*
 * Implements the loopback socket calls with BSD sockets: every descriptor is opened close-on-exec,
 * and calls interrupted by a signal are retried.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "log_service_socket.h"

namespace orvane::testservers {
namespace {

// errno is read first so that building the message cannot change the code that is reported.
base::Error Errno(std::string_view op) {
  int e = errno;
  return base::Error::FromOs(std::string(op) + ": " + std::strerror(e), static_cast<uint32_t>(e));
}

}  // namespace

base::Result<Socket> ListenLoopback() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return base::Fail(Errno("socket"));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The zeroed port lets bind pick a free one, which LocalPort reads back.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || ::listen(s, 64) < 0) {
    base::Error err = Errno("listen");
    ::close(s);
    return base::Fail(err);
  }
  return Socket{s};
}

int LocalPort(Socket s) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ::getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

base::Result<Socket> Accept(Socket listener) {
  while (true) {
    int c = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) return Socket{c};
    if (errno != EINTR) return base::Fail(Errno("accept"));
  }
}

base::Result<size_t> Recv(Socket s, char* buf, size_t n) {
  while (true) {
    ssize_t got = ::recv(static_cast<int>(s), buf, n, 0);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return base::Fail(Errno("recv"));
  }
}

base::Error SendAll(Socket s, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; partial writes
    // loop until every byte is sent.
    ssize_t n = ::send(static_cast<int>(s), data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A send that moves no bytes ends the loop as a failure, so the loop cannot spin.
    if (n <= 0) return Errno("send");
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

void ShutdownSocket(Socket s) { ::shutdown(static_cast<int>(s), SHUT_RDWR); }
void CloseSocket(Socket s) { ::close(static_cast<int>(s)); }

}  // namespace orvane::testservers
