/*
 * Unix-socket server. Listen claims the path, clearing only a dead socket file, and binds a
 * non-blocking socket. Accept loops over accept4 and sleeps in poll on both the socket and an
 * eventfd. Close can come from any thread: it sets closed_ under mu_ and writes the eventfd, so a
 * poll blocked in Accept returns and the next pass reports the listener closed. The destructor
 * also closes both descriptors and unlinks the path.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/format.h"
#include "safesocket/native_conn.h"
#include "safesocket/posix_error.h"
#include "safesocket/safesocket.h"

namespace orvane::safesocket {
namespace {

constexpr int kBacklog = 64;

class SocketListener final : public Listener {
 public:
  SocketListener(std::string path, int fd, int wake) : path_(std::move(path)), fd_(fd), wake_(wake) {}
  ~SocketListener() override {
    Close();
    ::close(fd_);
    ::close(wake_);
    ::unlink(path_.c_str());
  }

  base::Result<net::ConnPtr> Accept() override {
    for (;;) {
      if (closed()) return base::Fail(net::ClosedConnError());
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) return AdoptSocket(c);
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        return base::Fail(base::Errorf("accept %s: %w", path_, ErrnoError(errno)));
      }
      // Sleeps until a client is queued or Close has written the eventfd; either way the loop
      // starts again.
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
      ::poll(fds, 2, -1);
    }
  }

  void Close() override {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    // An eventfd write must be exactly eight bytes.
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof(one));
  }

  const std::string& path() const override { return path_; }

 private:
  bool closed() {
    std::lock_guard lock(mu_);
    return closed_;
  }

  const std::string path_;
  const int fd_;
  const int wake_;
  std::mutex mu_;
  bool closed_ = false;
};

}  // namespace

base::Result<std::unique_ptr<Listener>> Listen(std::string_view path_view) {
  std::string path(path_view);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr.sun_path)) {
    return base::Fail(base::Errorf("listen unix %s: %w", path, ErrnoError(ENAMETOOLONG)));
  }
  std::memcpy(addr.sun_path, path.data(), path.size());
  // Replace a socket file left by a server that died, but never another kind
  // of file, and never a socket someone still serves.
  struct stat st;
  // lstat does not follow links, so a symbolic link at the path counts as another kind of file.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      return base::Fail(base::Errorf("listen unix %s: %w", path, ErrnoError(EEXIST)));
    }
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A successful connect means a live server still accepts on the path; a refused one marks the
    // file as stale.
    const bool alive = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(probe);
    if (alive) return base::Fail(base::Errorf("listen unix %s: %w", path, ErrnoError(EADDRINUSE)));
    ::unlink(path.c_str());
  }
  // The socket is non-blocking so accept4 returns EAGAIN instead of sleeping. That leaves the wait
  // to poll, where Close can interrupt it.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return base::Fail(base::Errorf("listen unix %s: %w", path, ErrnoError(errno)));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, kBacklog) != 0) {
    const int err = errno;
    ::close(fd);
    return base::Fail(base::Errorf("listen unix %s: %w", path, ErrnoError(err)));
  }
  int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return std::make_unique<SocketListener>(std::move(path), fd, wake);
}

}  // namespace orvane::safesocket
