/*
 * Unix-socket client side. DefaultSocketPath takes ORVANE_SOCKET, then XDG_RUNTIME_DIR, then the
 * per-user /run/user directory. ConnectOnce dials that path and retries only while the listen
 * queue is full.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/format.h"
#include "safesocket/connect_once.h"
#include "safesocket/native_conn.h"
#include "safesocket/posix_error.h"
#include "safesocket/safesocket.h"

namespace orvane::safesocket {

std::string DefaultSocketPath() {
  if (const char* s = std::getenv("ORVANE_SOCKET"); s && *s) return s;
  if (const char* d = std::getenv("XDG_RUNTIME_DIR"); d && *d) return std::string(d) + "/orvaned.sock";
  // Never a world-writable folder: anyone could bind the name there first
  // and receive the client's requests (log uploads included).
  return "/run/user/" + std::to_string(::getuid()) + "/orvaned.sock";
}

base::Result<net::ConnPtr> ConnectOnce(const base::Context& ctx, const std::string& path,
                                       base::Clock& clock) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path needs a terminating NUL, which the zeroed addr supplies, so the path must be at least
  // one byte shorter than the array.
  if (path.size() >= sizeof(addr.sun_path)) {
    return base::Fail(base::Errorf("dial unix %s: connect: %w", path, ErrnoError(ENAMETOOLONG)));
  }
  std::memcpy(addr.sun_path, path.data(), path.size());
  // The deadline is set once, so all retries share one kBusyPipeLimit budget.
  const auto give_up = clock.SteadyNow() + kBusyPipeLimit;
  for (;;) {
    // Each attempt makes a fresh socket, and the failed one is closed.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return base::Fail(base::Errorf("dial unix %s: socket: %w", path, ErrnoError(errno)));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) return AdoptSocket(fd);
    const int err = errno;
    ::close(fd);
    // A full listen backlog is the socket's form of a busy pipe.
    if (err != EAGAIN) return base::Fail(base::Errorf("dial unix %s: connect: %w", path, ErrnoError(err)));
    if (clock.SteadyNow() >= give_up) return base::Fail(base::Error("i/o timeout", base::ErrorKind::kTimeout));
    if (!clock.Sleep(ctx, kRetryBusyPipe)) return base::Fail(ctx.Err());
  }
}

}  // namespace orvane::safesocket
