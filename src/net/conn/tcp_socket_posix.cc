/*
 * Implements the POSIX side of TCP dialing and connection I/O. Resolve turns a host and port into
 * SockAddr entries via getaddrinfo. ConnectSocket creates a non-blocking socket, runs the dialer's
 * control hook, sets no-delay and keep-alive, then connects and polls until done. WrapSocket
 * applies the same set-up to accepted sockets. Both hand the descriptor to TcpConn, which keeps it
 * non-blocking. When a call would block, TcpConn polls the socket together with a per-direction
 * eventfd that the context's OnDone hook or Close signals. After Close, TcpConn reports
 * ClosedConnError in place of OS errors.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/format.h"
#include "net/conn/addr.h"
#include "net/conn/tcp_socket.h"

namespace orvane::net::internal {
namespace {

// Used when the dialer's keep_alive is exactly zero.
constexpr auto kDefaultKeepAlive = std::chrono::seconds(15);

// Go prints errno texts in lower case ("connection refused").
std::string ErrnoText(int err) {
  std::string s = std::strerror(err);
  // Only the first letter is lowered, so "Connection refused" becomes "connection refused".
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

base::Error OsError(std::string_view op, int err) {
  base::ErrorKind kind = base::ErrorKind::kNone;
  // Only ETIMEDOUT gets an error kind; every other errno keeps kNone.
  if (err == ETIMEDOUT) kind = base::ErrorKind::kTimeout;
  return base::Error::FromOs(base::Sprintf("%s: %s", op, ErrnoText(err)), static_cast<uint32_t>(err), kind);
}

std::string AddrText(const sockaddr* sa) {
  char ip[INET6_ADDRSTRLEN] = {};
  int port = 0;
  if (sa->sa_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    inet_ntop(AF_INET6, &in6->sin6_addr, ip, sizeof ip);
    port = ntohs(in6->sin6_port);
  } else {
    auto* in4 = reinterpret_cast<const sockaddr_in*>(sa);
    inet_ntop(AF_INET, &in4->sin_addr, ip, sizeof ip);
    port = ntohs(in4->sin_port);
  }
  return JoinHostPort(ip, std::to_string(port));
}

// An event file descriptor that a Context's OnDone writes to, so a poll can
// wait for the socket and for the context at once.
class WakeFd {
 public:
  // If eventfd fails, fd_ is -1 and the destructor skips close.
  WakeFd() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~WakeFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  void Signal() const {
    uint64_t one = 1;
    // Adds 1 to the eventfd counter, which makes it readable. Repeated signals add up until Drain
    // runs.
    [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
  }
  void Drain() const {
    uint64_t v;
    // One read returns the whole counter and resets it to zero, so one Drain clears any number of
    // Signals. The descriptor is non-blocking, so draining an unsignalled fd returns at once.
    [[maybe_unused]] ssize_t n = ::read(fd_, &v, sizeof v);
  }

 private:
  int fd_;
};

// Waits until `fd` is ready for `events`, ctx ends or `wake` is signalled.
// Returns success when the socket is ready (or woken for Close).
base::Error WaitReady(const base::Context& ctx, int fd, short events, const WakeFd& wake) {
  // An already-ended context returns before any hook or poll.
  if (ctx.Done()) return ctx.Err();
  // The hook captures wake by reference. It is unregistered before WaitReady returns, so it never
  // runs against a wait that has finished.
  base::OnDoneRegistration reg = ctx.OnDone([&wake] { wake.Signal(); });
  pollfd fds[2] = {{fd, events, 0}, {wake.fd(), POLLIN, 0}};
  int rc;
  do {
    // No timeout: only the socket, the wake fd, or a signal that is retried ends the poll.
    rc = ::poll(fds, 2, -1);
  } while (rc < 0 && errno == EINTR);
  int err = errno;
  reg.Reset();
  // Drain also consumes a wake-up from Close. The callers' loops find that case through their
  // closed_ check.
  wake.Drain();
  if (rc < 0) return OsError("poll", err);
  // If the context ended but the socket also became ready or errored, success is returned and the
  // caller's next pass decides.
  if (ctx.Done() && !(fds[0].revents & (events | POLLERR | POLLHUP))) return ctx.Err();
  return {};
}

class TcpConn final : public Conn {
 public:
  TcpConn(int fd, std::string local, std::string remote)
      : fd_(fd), local_(std::move(local)), remote_(std::move(remote)) {}
  ~TcpConn() override { ::close(fd_); }

  base::Result<size_t> Read(const base::Context& ctx, std::span<char> buf) override {
    for (;;) {
      // Checked first on each pass, so a Read woken by Close ends here.
      if (closed_.load()) return base::Fail(ClosedConnError());
      // Checked before recv: a peer that keeps the buffer full must not
      // keep a caller past its deadline.
      if (ctx.Done()) return base::Fail(ctx.Err());
      ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
      if (n > 0) return static_cast<size_t>(n);
      if (n == 0) {
        // Close's shutdown makes recv return 0, and that is reported as a closed connection, not
        // end of stream.
        if (closed_.load()) return base::Fail(ClosedConnError());
        return base::Fail(base::EofError());
      }
      int err = errno;
      if (err == EINTR) continue;
      if (err != EAGAIN && err != EWOULDBLOCK) return base::Fail(IoError("read", err));
      // Only EAGAIN/EWOULDBLOCK leads to a wait. Once the socket is ready, the loop re-checks
      // closed_ and ctx, then calls recv again.
      if (auto e = WaitReady(ctx, fd_, POLLIN, read_wake_)) return base::Fail(e);
    }
  }

  bool ReadReady() override {
    if (closed_.load()) return true;
    pollfd p{fd_, POLLIN, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, 0);
    } while (rc < 0 && errno == EINTR);
    // POLLHUP and POLLERR count too: the next Read would report them.
    return rc != 0;
  }

  base::Error Write(const base::Context& ctx, std::string_view data) override {
    while (!data.empty()) {
      if (closed_.load()) return ClosedConnError();
      // MSG_NOSIGNAL makes a send to a reset peer fail with EPIPE instead of raising SIGPIPE.
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n >= 0) {
        // Partial sends are normal on a non-blocking socket. The sent prefix is dropped and the
        // rest is sent on the next pass. For example, 10 bytes with 4 accepted leaves 6.
        data.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      int err = errno;
      if (err == EINTR) continue;
      if (err != EAGAIN && err != EWOULDBLOCK) return IoError("write", err);
      if (auto e = WaitReady(ctx, fd_, POLLOUT, write_wake_)) return e;
    }
    return {};
  }

  base::Error CloseWrite() override {
    if (closed_.load()) return ClosedConnError();
    // Only the sending direction is shut down, so Read still gets the peer's remaining data and
    // then EOF.
    if (::shutdown(fd_, SHUT_WR) != 0) return IoError("shutdown", errno);
    return {};
  }

  // The descriptor stays open until destruction so that a Read or Write on
  // another thread never touches a number the process has reused.
  void Close() override {
    // The exchange means the shutdown and the signals happen once, whichever thread closes first.
    if (closed_.exchange(true)) return;
    ::shutdown(fd_, SHUT_RDWR);
    // Both wake fds are signalled so a blocked Read and a blocked Write each leave their poll.
    read_wake_.Signal();
    write_wake_.Signal();
  }

  std::string RemoteAddr() const override { return remote_; }

 private:
  base::Error IoError(std::string_view op, int err) const {
    // After Close, any OS error caused by the shutdown is reported as ClosedConnError.
    if (closed_.load()) return ClosedConnError();
    base::Error cause = OsError(op, err);
    return base::Error::Wrap(base::Sprintf("%s tcp %s->%s: %s", op, local_, remote_, ErrnoText(err)), cause);
  }

  int fd_;
  std::string local_, remote_;
  std::atomic<bool> closed_{false};
  // There is one wake fd per direction, so a concurrent Read and Write do not drain each other's
  // signals.
  WakeFd read_wake_, write_wake_;
};

void SetKeepAlive(int fd, base::Duration period) {
  // A negative period leaves the socket's keep-alive settings as they are.
  if (period < base::Duration::zero()) return;
  if (period == base::Duration::zero()) period = kDefaultKeepAlive;
  int on = 1;
  // Converted to whole seconds with a floor of 1. For example, 1500 ms becomes 1 and 300 ms rounds
  // down to 0, then rises to 1.
  int secs = static_cast<int>(std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(period).count()));
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &secs, sizeof secs);
  // The probe interval is set to the same value as the idle time.
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &secs, sizeof secs);
}

}  // namespace

ConnPtr WrapSocket(NativeSocket fd, std::string local, std::string remote) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // accept4 was not given SOCK_NONBLOCK, so the flag is added here, as TcpConn's loops require.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return std::make_unique<TcpConn>(fd, std::move(local), std::move(remote));
}

std::string SockAddrText(const void* sa) { return AddrText(static_cast<const sockaddr*>(sa)); }

base::Error WaitReadable(const base::Context& ctx, NativeSocket fd, int wake_fd) {
  if (ctx.Done()) return ctx.Err();
  // The context gets its own eventfd. The caller's wake_fd is only watched here, never drained.
  WakeFd wake;
  base::OnDoneRegistration reg = ctx.OnDone([&wake] { wake.Signal(); });
  pollfd fds[3] = {{fd, POLLIN, 0}, {wake.fd(), POLLIN, 0}, {wake_fd, POLLIN, 0}};
  int rc;
  do {
    rc = ::poll(fds, 3, -1);
  } while (rc < 0 && errno == EINTR);
  reg.Reset();
  // Readiness of any of the three descriptors returns success, unless the context has ended.
  if (ctx.Done()) return ctx.Err();
  return {};
}

base::Result<std::vector<SockAddr>> Resolve(const std::string& host, const std::string& port, int family) {
  addrinfo hints{};
  hints.ai_family = family == 4 ? AF_INET : family == 6 ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICSERV requires a numeric port, so a service name like "http" fails to resolve.
  hints.ai_flags = AI_NUMERICSERV;
  if (IsIpLiteral(host)) hints.ai_flags |= AI_NUMERICHOST;
  addrinfo* res = nullptr;
  // An empty host is passed as null. Without AI_PASSIVE, getaddrinfo then returns loopback
  // addresses.
  int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &res);
  if (rc != 0) {
    // Every getaddrinfo failure is tagged kNotExist. Only EAI_NONAME gets the fixed "no such host"
    // text.
    std::string why = rc == EAI_NONAME ? "no such host" : gai_strerror(rc);
    return base::Fail(base::Error(base::Sprintf("lookup %s: %s", host, why), base::ErrorKind::kNotExist));
  }
  std::vector<SockAddr> out;
  for (addrinfo* ai = res; ai; ai = ai->ai_next) {
    // Entries too large for the storage array are skipped, not truncated.
    if (ai->ai_addrlen > sizeof(SockAddr::storage)) continue;
    SockAddr a;
    std::memcpy(a.storage.data(), ai->ai_addr, ai->ai_addrlen);
    a.length = static_cast<int>(ai->ai_addrlen);
    a.ipv6 = ai->ai_family == AF_INET6;
    a.text = AddrText(ai->ai_addr);
    out.push_back(std::move(a));
  }
  ::freeaddrinfo(res);
  // If every entry was skipped, the error carries no kNotExist kind.
  if (out.empty()) return base::Fail(base::Error(base::Sprintf("lookup %s: no such host", host)));
  return out;
}

base::Result<ConnPtr> ConnectSocket(const base::Context& ctx, const SockAddr& addr, const TcpDialer& dialer) {
  int fd = ::socket(addr.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::Fail(OsError("socket", errno));
  // FdOwner closes the descriptor on every early return. It is released at the end, once TcpConn
  // takes ownership.
  struct FdOwner {
    int fd;
    ~FdOwner() {
      if (fd >= 0) ::close(fd);
    }
  } owner{fd};

  if (dialer.control) {
    // The hook runs before no-delay, keep-alive and connect. An error from it ends the dial and
    // closes the socket.
    if (auto e = dialer.control(addr.ipv6 ? "tcp6" : "tcp4", addr.text, fd)) return base::Fail(e);
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  SetKeepAlive(fd, dialer.keep_alive);

  auto* sa = reinterpret_cast<const sockaddr*>(addr.storage.data());
  if (::connect(fd, sa, static_cast<socklen_t>(addr.length)) != 0) {
    // EINPROGRESS is the normal reply from a non-blocking connect. Any other errno fails at once.
    if (errno != EINPROGRESS) return base::Fail(OsError("connect", errno));
    WakeFd wake;
    if (auto e = WaitReady(ctx, fd, POLLOUT, wake)) return base::Fail(e);
    int soerr = 0;
    socklen_t len = sizeof soerr;
    // Writability only means the connect finished. SO_ERROR says whether it succeeded, e.g.
    // ECONNREFUSED.
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len);
    if (soerr != 0) return base::Fail(OsError("connect", soerr));
  }
  sockaddr_storage local{};
  socklen_t llen = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &llen);
  std::string local_text = AddrText(reinterpret_cast<sockaddr*>(&local));
  // Ownership passes to TcpConn, so FdOwner must not close the descriptor.
  owner.fd = -1;
  return ConnPtr(std::make_unique<TcpConn>(fd, std::move(local_text), addr.text));
}

}  // namespace orvane::net::internal
