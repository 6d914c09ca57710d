// The daemon connection: a named pipe on Windows, a Unix socket elsewhere.
// Connect dials it the way the tray program must (busy retry, and a longer
// retry while the daemon may still be starting); Listen serves it (used by
// the daemon simulator and by tests).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "net/conn/conn.h"
#include "safesocket/process_source.h"

namespace orvane::safesocket {

using namespace std::chrono_literals;

// While the pipe exists but every instance is busy, try again this often ...
inline constexpr auto kRetryBusyPipe = 10ms;
// ... for at most this long per attempt.
inline constexpr auto kBusyPipeLimit = 2s;
// Between attempts while the daemon may still be starting.
inline constexpr auto kRetryStillStarting = 250ms;

// The daemon's endpoint when no other is configured: $ORVANE_SOCKET when
// set; otherwise on Windows the pipe
// "\\.\pipe\ProtectedPrefix\Administrators\Orvane\orvaned", elsewhere
// "$XDG_RUNTIME_DIR/orvaned.sock", else "/run/user/<uid>/orvaned.sock" (the
// user's own runtime folder; never a world-writable one).
std::string DefaultSocketPath();

struct ConnectOptions {
  // Pipe name or socket path; empty means DefaultSocketPath().
  std::string path;
  // Time source for the retries; the real clock when null.
  base::Clock* clock = nullptr;
  // Process start time and process list for the still-starting rule; the
  // real process when null.
  ProcessSource* processes = nullptr;
};

// Opens the daemon connection (Windows: overlapped read/write, anonymous
// impersonation level). A busy pipe is retried every kRetryBusyPipe for up
// to kBusyPipeLimit, then fails with kind kTimeout ("i/o timeout"); any
// other failure ends the attempt at once. After a failed attempt, while
// OrvanedStillStarting() holds, it sleeps kRetryStillStarting and tries
// again. Returns the last attempt's error, or ctx.Err() when ctx ends first.
// Thread-safe.
[[nodiscard]] base::Result<net::ConnPtr> Connect(const base::Context& ctx, const ConnectOptions& opts);

// A listening endpoint. Accept may block on one thread while Close runs on
// another; Close makes it return kClosed.
class Listener {
 public:
  virtual ~Listener() = default;
  // Waits for the next client.
  [[nodiscard]] virtual base::Result<net::ConnPtr> Accept() = 0;
  // Stops listening; idempotent, any thread.
  virtual void Close() = 0;
  virtual const std::string& path() const = 0;
};

// Starts listening at `path` (a pipe name on Windows, where the name must not
// be in use by another server; a socket path elsewhere, where a stale socket
// file left by a dead server is replaced). Local clients only.
[[nodiscard]] base::Result<std::unique_ptr<Listener>> Listen(std::string_view path);

}  // namespace orvane::safesocket
