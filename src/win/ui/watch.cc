// The backend watch loop: one connection at a time to the daemon's
// notification stream, with a reader task per connection that hands each
// notification over to the loop.
#include <optional>
#include <thread>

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

// One watch of the stream.
struct watchInfo {
  watcherPtr watcher;
};

// What the reader hands the loop: a notification, or the end of one
// watcher's stream. The loop acts on the end of its current watcher only.
struct readerEvent {
  std::optional<ipn::Notify> notification;  // empty: the stream of `ended` failed
  // This is the connection's first notification with state Running.
  bool runningSeen = false;
  watcherPtr ended;
};

// What the loop and the reader of one connection share.
struct connection {
  base::Mailbox<watchInfo> infos{1};  // room for one
  // No buffer: the reader waits until the loop takes each event, so that no
  // reader outlives its connection (closing it ends the wait).
  base::Mailbox<readerEvent> events{0};
};

void readerTask(connection& c, const base::Context& ctx) {
  bool runningSeen = false;  // raised at most once per connection
  for (;;) {
    base::Result<watchInfo> wi = c.infos.Take(ctx);
    if (!wi) return;
    for (;;) {
      auto n = wi->watcher->Next();
      if (!n) {
        readerEvent end;
        end.ended = wi->watcher;
        if (c.events.Put(ctx, std::move(end))) return;
        break;  // on to the next watcher
      }
      readerEvent ev;
      if (n->State == ipn::State::Running && !runningSeen) runningSeen = ev.runningSeen = true;
      ev.notification = std::move(*n);
      if (c.events.Put(ctx, std::move(ev))) return;
    }
  }
}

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
  watchInfo info{watcherPtr(std::move(*first))};

  connection c;
  std::jthread reader;
  // Every return closes the watcher then held and both mailboxes, and waits
  // for the reader to end.
  struct cleanup {
    connection& c;
    watchInfo& info;
    std::jthread& reader;
    ~cleanup() {
      if (info.watcher) (void)info.watcher->Close();
      c.infos.Close();
      c.events.Close();
      if (reader.joinable()) reader.join();
    }
  } closer{c, info, reader};

  Logf("watchBackend: connected.\n");
  curBackendError.Store("");

  ipn::Options opts;
  opts.FrontendLogID = logid;
  if (base::Error err = Start(ctx, opts)) Logf("Failed to start backend client: %v", err);

  reader = std::jthread([&c, &ctx] { readerTask(c, ctx); });
  auto connectedAt = clock().SteadyNow();
  (void)c.infos.Put(ctx, info);

  // Once Running has been seen, the switch to the engine watch waits until
  // the loop has handled the notification that carried it and whatever else
  // the reader already holds: a waiting notification or end goes first.
  bool switchDue = false;
  for (;;) {
    std::optional<readerEvent> ev;
    if (switchDue) {
      ev = c.events.TryTake();
    } else if (base::Result<readerEvent> taken = c.events.Take(ctx)) {
      ev = std::move(*taken);
    }
    if (ctx.Done()) break;
    if (!ev) {
      if (!switchDue) break;
      // The backend runs: watch again with the traffic counters, then switch.
      switchDue = false;
      Logf("Beginning to watch engine updates");
      auto second = lc_->WatchIPNBus(ctx, kEngineWatchMask);
      if (!second) {
        handleWatchIPNBusErr(second.error());
        return;
      }
      watcherPtr old = info.watcher;
      info = watchInfo{watcherPtr(std::move(*second))};
      (void)c.infos.Put(ctx, info);  // never full: the reader took the first before reading
      // Its reader sees the error, hands over an end that is ignored below,
      // and moves on to the new watcher.
      (void)old->Close();
      continue;
    }
    if (!ev->notification) {
      if (ev->ended == info.watcher) break;
      continue;  // an earlier watcher's end: nobody listens for it
    }
    if (ev->runningSeen) switchDue = true;
    notify(*ev->notification);
  }
  Logf("disconnected after %v", clock().Since(connectedAt));
  bo.BackOff(ctx, base::Error("disconnected"));
}

}  // namespace orvane::ui
