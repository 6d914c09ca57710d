/*
 * Connects to the daemon's socket. Whole attempts are retried every kRetryStillStarting while
 * OrvanedStillStarting says it is starting, and the last failure is returned once it is not. An
 * unset clock, process source or path falls back to its default.
 */
#include "safesocket/connect_once.h"
#include "safesocket/safesocket.h"

namespace orvane::safesocket {

base::Result<net::ConnPtr> Connect(const base::Context& ctx, const ConnectOptions& opts) {
  base::Clock& clock = opts.clock ? *opts.clock : base::RealClock();
  ProcessSource& processes = opts.processes ? *opts.processes : SystemProcesses();
  const std::string path = opts.path.empty() ? DefaultSocketPath() : opts.path;
  for (;;) {
    auto conn = ConnectOnce(ctx, path, clock);
    if (conn) return conn;
    if (ctx.Done()) return base::Fail(ctx.Err());
    if (!OrvanedStillStarting(clock, processes)) return conn;
    if (!clock.Sleep(ctx, kRetryStillStarting)) return base::Fail(ctx.Err());
  }
}

}  // namespace orvane::safesocket
