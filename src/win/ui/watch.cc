// The backend watch loop: one connection at a time to the daemon's
// notification stream, with a reader task per connection that hands each
// notification over to the loop.
#include <condition_variable>
#include <deque>
#include <thread>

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

// One watch of the stream and where its reader reports the error that ends it.
struct watchInfo {
  watcherPtr watcher;
  std::shared_ptr<std::optional<base::Error>> errCh;  // room for one
};

// What the loop and the reader of one connection share, under one lock.
struct connection {
  std::mutex m;
  std::condition_variable cv;
  std::deque<watchInfo> infos;  // room for one
  bool infosClosed = false;
  std::optional<ipn::Notify> offered;  // the hand-over point: no buffer
  bool runningSeen = false;            // raised at most once
  bool ended = false;                  // the loop has returned
};

watchInfo newInfo(watcherPtr w) {
  return watchInfo{std::move(w), std::make_shared<std::optional<base::Error>>()};
}

void readerTask(connection& c) {
  for (;;) {
    watchInfo wi;
    {
      std::unique_lock lock(c.m);
      c.cv.wait(lock, [&] { return !c.infos.empty() || c.infosClosed; });
      if (c.infos.empty()) return;
      wi = std::move(c.infos.front());
      c.infos.pop_front();
      c.cv.notify_all();
    }
    for (;;) {
      auto n = wi.watcher->Next();
      std::unique_lock lock(c.m);
      if (!n) {
        if (!*wi.errCh) *wi.errCh = n.error();  // never blocks: a second error is dropped
        c.cv.notify_all();
        break;
      }
      if (n->State == ipn::State::Running && !c.runningSeen) {
        c.runningSeen = true;
        c.cv.notify_all();
      }
      c.cv.wait(lock, [&] { return !c.offered || c.ended; });
      if (c.ended) return;
      c.offered = std::move(*n);
      c.cv.notify_all();
      // Wait until the loop has taken it, so that no reader outlives its connection.
      c.cv.wait(lock, [&] { return !c.offered || c.ended; });
      if (c.ended) return;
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
  watchInfo info = newInfo(watcherPtr(std::move(*first)));

  connection c;
  std::thread reader;
  // Every return closes the watcher then held and the watcher queue, and
  // waits for the reader to end.
  struct cleanup {
    connection& c;
    watchInfo& info;
    std::thread& reader;
    ~cleanup() {
      if (info.watcher) (void)info.watcher->Close();
      {
        std::lock_guard lock(c.m);
        c.infosClosed = true;
        c.ended = true;
        c.cv.notify_all();
      }
      if (reader.joinable()) reader.join();
    }
  } closer{c, info, reader};

  Logf("watchBackend: connected.\n");
  curBackendError.Store("");

  ipn::Options opts;
  opts.FrontendLogID = logid;
  if (base::Error err = Start(ctx, opts)) Logf("Failed to start backend client: %v", err);

  reader = std::thread([&c] { readerTask(c); });
  auto connectedAt = clock().SteadyNow();
  {
    std::lock_guard lock(c.m);
    c.infos.push_back(info);
    c.cv.notify_all();
  }
  // Also end the wait when the application goes away.
  base::OnDoneRegistration onStop = ctx.OnDone([&c] {
    std::lock_guard lock(c.m);
    c.cv.notify_all();
  });

  bool listenRunning = true;
  for (;;) {
    std::unique_lock lock(c.m);
    c.cv.wait(lock, [&] {
      return info.errCh->has_value() || c.offered.has_value() || (listenRunning && c.runningSeen) || ctx.Done();
    });
    if (info.errCh->has_value() || ctx.Done()) break;
    if (c.offered) {
      ipn::Notify n = std::move(*c.offered);
      c.offered.reset();
      c.cv.notify_all();
      lock.unlock();
      notify(n);
      continue;
    }
    // The backend runs: watch again with the traffic counters, then switch.
    listenRunning = false;
    lock.unlock();
    Logf("Beginning to watch engine updates");
    auto second = lc_->WatchIPNBus(ctx, kEngineWatchMask);
    if (!second) {
      handleWatchIPNBusErr(second.error());
      return;
    }
    watcherPtr old = info.watcher;
    info = newInfo(watcherPtr(std::move(*second)));
    {
      std::lock_guard relock(c.m);
      c.infos.push_back(info);
      c.cv.notify_all();
    }
    // Its reader sees the error, reports it where nobody listens, and moves on.
    (void)old->Close();
  }
  Logf("disconnected after %v", clock().Since(connectedAt));
  bo.BackOff(ctx, base::Error("disconnected"));
}

}  // namespace orvane::ui
