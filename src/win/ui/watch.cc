// The backend watch loop: one connection at a time to the daemon's
// notification stream. The loop reads the stream itself; only while it
// handles the notification that carried Running does a reader run beside it
// (readAhead), so that whatever arrives meanwhile on the first watch is
// handled before the switch to the engine watch, as when a reader task
// followed each connection. A thread that only waits on the pipe would cost
// about 1 MiB resident under Wine for the life of the connection.
#include <optional>
#include <thread>
#include <utility>

#include "base/mailbox.h"
#include "client/ipn_bus_watcher.h"
#include "ipn/watch_opt.h"
#include "win/ui/app.h"

namespace orvane::ui {

using namespace std::chrono_literals;

namespace {

constexpr auto kMaxReconnectBackoff = 10s;
constexpr uint64_t kInitialWatchMask = ipn::kWatchMaskInitial;
constexpr uint64_t kEngineWatchMask = ipn::kWatchMaskWithEngine;

using watcherPtr = std::shared_ptr<client::IPNBusWatcher>;

// What a read-ahead hands the loop: a notification, or the end of its
// watcher's stream (empty).
using readEvent = std::optional<ipn::Notify>;

// Reads one watcher on a thread of its own and hands each notification over
// (no buffer: it is at most one notification ahead of the loop). Going away
// closes the watcher, which ends the thread's read.
class readAhead {
 public:
  readAhead(watcherPtr watcher, const base::Context& ctx)
      : watcher_(std::move(watcher)), thread_([this, &ctx] { run(ctx); }) {}
  ~readAhead() {
    (void)watcher_->Close();
    events_.Close();
    thread_.join();
  }
  readAhead(const readAhead&) = delete;
  readAhead& operator=(const readAhead&) = delete;

  // An event the reader holds already; none when it holds nothing.
  std::optional<readEvent> TryTake() { return events_.TryTake(); }
  // The next event; an error once ctx ends.
  base::Result<readEvent> Take(const base::Context& ctx) { return events_.Take(ctx); }

 private:
  void run(const base::Context& ctx) {
    for (;;) {
      base::Result<ipn::Notify> n = watcher_->Next();
      const bool ended = !n;
      if (events_.Put(ctx, ended ? readEvent() : readEvent(std::move(*n))) || ended) return;
    }
  }

  const watcherPtr watcher_;
  base::Mailbox<readEvent> events_{0};
  std::thread thread_;
};

}  // namespace

base::Error app::Start(const base::Context& ctx, const ipn::Options& opts) {
  {
    auto g = mu.Lock();
    g->lastCached.state = ipn::State::NoState;
    g->lastCached.netmap = nullptr;
    g->lastCached.engineStatus = {};
  }
  return lc_->Start(ctx, opts);
}

void app::watchBackendLoop() {
  backoff::Backoff bo("ipnclient", logf, kMaxReconnectBackoff, clock());
  bo.LogLongerThan = base::Duration::zero();
  while (!stopContext().Done()) watchBackend(bo);
}

void app::watchBackend(backoff::Backoff& bo) {
  const base::Context& ctx = stopContext();
  auto first = lc_->WatchIPNBus(ctx, kInitialWatchMask);
  bo.BackOff(ctx, first ? base::Error() : first.error());
  if (!first) {
    if (ctx.Done()) return;
    handleWatchIPNBusErr(first.error());
    return;
  }
  watcherPtr watcher(std::move(*first));
  // Every return closes the watcher then held.
  struct closer {
    watcherPtr& watcher;
    ~closer() {
      if (watcher) (void)watcher->Close();
    }
  } closeOnReturn{watcher};

  Logf("watchBackend: connected.\n");
  curBackendError.Store("");

  ipn::Options opts;
  opts.FrontendLogID = logid;
  if (base::Error err = Start(ctx, opts)) Logf("Failed to start backend client: %v", err);
  auto connectedAt = clock().SteadyNow();

  bool runningSeen = false;  // at most once per connection
  for (;;) {
    base::Result<ipn::Notify> n = watcher->Next();
    if (ctx.Done() || !n) break;
    if (n->State != ipn::State::Running || runningSeen) {
      notify(*n);
      continue;
    }
    runningSeen = true;
    switch (switchToEngineWatch(watcher, std::move(*n))) {
      case engineSwitch::switched:
        continue;
      case engineSwitch::streamEnded:
        break;
      case engineSwitch::refused:
        return;  // at once, without a back-off step
    }
    break;
  }
  Logf("disconnected after %v", clock().Since(connectedAt));
  bo.BackOff(ctx, base::Error("disconnected"));
}

app::engineSwitch app::switchToEngineWatch(std::shared_ptr<client::IPNBusWatcher>& watcher, ipn::Notify running) {
  const base::Context& ctx = stopContext();
  readAhead first(watcher, ctx);
  notify(running);
  // What the first watch delivered meanwhile goes first: a waiting
  // notification, or its end.
  while (std::optional<readEvent> ev = first.TryTake()) {
    if (ctx.Done() || !*ev) return engineSwitch::streamEnded;
    notify(**ev);
  }
  // The backend runs: watch again with the traffic counters, then switch.
  Logf("Beginning to watch engine updates");
  auto second = lc_->WatchIPNBus(ctx, kEngineWatchMask);
  if (!second) {
    handleWatchIPNBusErr(second.error());
    return engineSwitch::refused;
  }
  watcherPtr old = std::exchange(watcher, watcherPtr(std::move(*second)));
  (void)old->Close();
  // A notification the reader had decoded before the close still comes;
  // then its stream's end, which nobody acts on.
  for (;;) {
    base::Result<readEvent> ev = first.Take(ctx);
    if (!ev || !*ev) break;
    notify(**ev);
  }
  return engineSwitch::switched;
}

}  // namespace orvane::ui
