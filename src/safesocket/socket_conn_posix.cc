// A non-blocking Unix stream socket. Blocking calls wait in poll() together
// with an eventfd per direction; Close and an ending Context signal it. The
// descriptor is closed only when no call is in flight, so it is never reused
// under a waiting call.

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "safesocket/native_conn.h"
#include "safesocket/posix_error.h"

namespace orvane::safesocket {
namespace {

// Owns fd_ and one eventfd per direction, so a Read and a Write waiting at once each have their
// own wake descriptor to drain. active_ counts the Transfer calls in flight. Release runs from
// whichever of Close or the last Transfer finds the count at zero after closing.
class SocketConn final : public net::Conn {
 public:
  SocketConn(int fd, int read_wake, int write_wake) : fd_(fd), wake_{read_wake, write_wake} {}
  ~SocketConn() override {
    Close();
  }

  base::Result<size_t> Read(const base::Context& ctx, std::span<char> buf) override {
    return Transfer(ctx, kRead, POLLIN, [&](int fd) { return ::recv(fd, buf.data(), buf.size(), 0); });
  }

  base::Error Write(const base::Context& ctx, std::string_view data) override {
    while (!data.empty()) {
      auto n = Transfer(ctx, kWrite, POLLOUT,
                        [&](int fd) { return ::send(fd, data.data(), data.size(), MSG_NOSIGNAL); });
      if (!n) return n.error();
      data.remove_prefix(*n);
    }
    return {};
  }

  base::Error CloseWrite() override {
    std::lock_guard lock(mu_);
    if (closed_) return net::ClosedConnError();
    if (::shutdown(fd_, SHUT_WR) != 0) return ErrnoError(errno);
    return {};
  }

  // With a call in flight, both eventfds are signalled so every poll returns. The waiters then see
  // closed_, and the last one out releases the descriptors.
  void Close() override {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    if (active_ == 0) {
      Release();
    } else {
      const uint64_t one = 1;
      for (int w : wake_) (void)!::write(w, &one, sizeof(one));
    }
  }

  std::string RemoteAddr() const override { return "unix"; }

 private:
  enum Direction { kRead = 0, kWrite = 1 };

  template <typename Op>
  base::Result<size_t> Transfer(const base::Context& ctx, Direction dir, short events, Op op) {
    int fd, wake;
    {
      std::lock_guard lock(mu_);
      if (closed_) return base::Fail(net::ClosedConnError());
      ++active_;
      fd = fd_;
      wake = wake_[dir];
    }
    // An ending Context writes to this direction's eventfd only, which wakes the poll below
    // without disturbing a call in the other direction.
    auto reg = ctx.OnDone([wake] {
      const uint64_t one = 1;
      (void)!::write(wake, &one, sizeof(one));
    });
    base::Result<size_t> result = base::Fail(base::EofError());
    for (;;) {
      // Close and cancellation are checked before every attempt, so a wake-up caused by either one
      // ends the loop on the next pass.
      if (closed_flag()) {
        result = base::Fail(net::ClosedConnError());
        break;
      }
      if (ctx.Done()) {
        result = base::Fail(ctx.Err());
        break;
      }
      ssize_t n = op(fd);
      if (n > 0) {
        result = static_cast<size_t>(n);
        break;
      }
      // recv returning 0 is end of stream. A send that returns 0 moves nothing and falls through
      // to wait for writability.
      if (n == 0 && dir == kRead) {
        result = base::Fail(base::EofError());
        break;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        const int err = errno;
        // A reset or broken peer is reported as end of stream. MSG_NOSIGNAL on send turns a broken
        // pipe into EPIPE here instead of a signal.
        result = base::Fail(err == ECONNRESET || err == EPIPE ? base::EofError() : ErrnoError(err));
        break;
      }
      pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
      // The wait has no timeout: only socket readiness, a wake write or a signal ends it. EINTR
      // just loops around again.
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
        result = base::Fail(ErrnoError(errno));
        break;
      }
      // The eventfd counter is drained so the next poll does not return at once. The loop's checks
      // then pick up the closed flag or the ended Context.
      if (fds[1].revents & POLLIN) {
        uint64_t drained;
        (void)!::read(wake, &drained, sizeof(drained));
      }
    }
    reg.Reset();
    std::lock_guard lock(mu_);
    // The last call out after Close releases the descriptors, so fd_ is never closed and reused
    // while a poll still waits on it.
    if (--active_ == 0 && closed_) Release();
    return result;
  }

  bool closed_flag() {
    std::lock_guard lock(mu_);
    return closed_;
  }

  void Release() {  // mu_ held
    // An fd_ of -1 marks a connection whose descriptors are already released.
    if (fd_ < 0) return;
    ::close(fd_);
    for (int& w : wake_) ::close(std::exchange(w, -1));
    fd_ = -1;
  }

  std::mutex mu_;
  int fd_;
  int wake_[2];
  bool closed_ = false;
  int active_ = 0;
};

}  // namespace

net::ConnPtr AdoptSocket(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // Both eventfds start at zero and are non-blocking, so draining one that was never signalled
  // returns at once instead of blocking.
  int r = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  int w = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return std::make_unique<SocketConn>(fd, r, w);
}

}  // namespace orvane::safesocket
