/*
 * Implements TcpListener on POSIX with a non-blocking listening socket and an eventfd whose only
 * job is to wake a blocked Accept. ListenTcp resolves the address, binds and listens, reads back
 * the bound address and hands the descriptor to PosixListener, which owns it. When no connection
 * is queued, Accept waits in internal::WaitReadable on the listening fd, the wake fd and the
 * context. Close sets an atomic flag, shuts the socket down and writes the eventfd, so a waiting
 * Accept returns ClosedConnError. Each accepted socket goes through internal::WrapSocket.
 */
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/format.h"
#include "net/conn/tcp_listener.h"
#include "net/conn/tcp_socket.h"

namespace orvane::net {
namespace {

class PosixListener final : public TcpListener {
 public:
  PosixListener(int fd, std::string addr, int port)
      : fd_(fd), wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), addr_(std::move(addr)), port_(port) {}
  ~PosixListener() override {
    ::close(fd_);
    ::close(wake_);
  }

  base::Result<ConnPtr> Accept(const base::Context& ctx) override {
    for (;;) {
      // Checked on every pass, so an Accept woken by Close returns here instead of waiting again.
      if (closed_.load()) return base::Fail(ClosedConnError());
      sockaddr_storage peer{};
      socklen_t len = sizeof peer;
      // The listening socket is non-blocking, so an empty queue gives EAGAIN instead of a block.
      // SOCK_CLOEXEC keeps the accepted descriptor out of child processes.
      int c = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
      if (c >= 0) {
        sockaddr_storage local{};
        socklen_t llen = sizeof local;
        getsockname(c, reinterpret_cast<sockaddr*>(&local), &llen);
        return internal::WrapSocket(c, internal::SockAddrText(&local), internal::SockAddrText(&peer));
      }
      // ECONNABORTED means a queued connection was reset before it was taken, so the next queued
      // one is tried.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        return base::Fail(base::Error::FromOs(base::Sprintf("accept: %s", std::strerror(errno)), errno));
      }
      // WaitReadable fails only when ctx has ended. Readiness of either descriptor loops back to
      // the closed_ check and accept4.
      if (auto e = internal::WaitReadable(ctx, fd_, wake_)) return base::Fail(e);
    }
  }

  void Close() override {
    // The exchange makes every Close after the first a no-op.
    if (closed_.exchange(true)) return;
    ::shutdown(fd_, SHUT_RDWR);
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
  }

  std::string Addr() const override { return addr_; }
  int Port() const override { return port_; }

 private:
  int fd_;
  int wake_;
  std::string addr_;
  int port_;
  std::atomic<bool> closed_{false};
};

}  // namespace

base::Result<std::unique_ptr<TcpListener>> ListenTcp(std::string_view address) {
  auto addrs = internal::Resolve(std::string(address.substr(0, address.rfind(':'))),
                                 std::string(address.substr(address.rfind(':') + 1)), 0);
  if (!addrs) return base::Fail(addrs.error());
  // Only the first resolved address is bound.
  const internal::SockAddr& a = addrs->front();
  int fd = ::socket(a.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::Fail(base::Error::FromOs("socket", errno));
  int one = 1;
  // SO_REUSEADDR lets a fixed port be bound again while earlier connections on it linger.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(a.storage.data()), static_cast<socklen_t>(a.length)) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    // errno is saved first because close may overwrite it.
    int err = errno;
    ::close(fd);
    return base::Fail(base::Error::FromOs(base::Sprintf("listen tcp %s: %s", address, std::strerror(err)), err));
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  // The port comes from getsockname, so a request for port 0 reports the port the kernel actually
  // assigned.
  int port = ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return std::unique_ptr<TcpListener>(std::make_unique<PosixListener>(fd, internal::SockAddrText(&bound), port));
}

}  // namespace orvane::net
