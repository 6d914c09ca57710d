/*
 * A simulated daemon that keeps state, preferences, network map, engine counters, profiles and
 * waiting files under one mutex. InjectNotify, SetState, AddFile, profile switches and the
 * timeline thread all change that state and then fan a notification out into the queue of each
 * open watch. ServeWatch runs one stream per request: it queues the initial notification for its
 * mask, then drains its queue onto a chunked response until the client closes or the daemon shuts
 * down. One condition variable wakes the stream threads, AwaitWatches and the timeline.
 */
#include "daemon.h"

#include <algorithm>

namespace orvane::sim {
namespace json = boost::json;

// Notifications are written in 64 KiB chunks.
constexpr size_t kStreamPiece = 64 * 1024;

// One open notification stream. The stream's thread waits for `queue`.
struct Daemon::Watch {
  uint64_t mask = 0;
  // Each entry is either a serialised notification ('J' + text) or raw
  // bytes to send unframed inside the stream ('R' + bytes).
  std::deque<std::string> queue;
  // Set when the client's connection ends or on Shutdown. The stream thread then stops and drops
  // whatever is still queued.
  bool gone = false;
};

Daemon::Daemon(Scenario s, base::Clock& clock, base::Logf logf)
    : clock_(clock),
      logf_(std::move(logf)),
      state_(s.state),
      prefs_(std::move(s.prefs)),
      netmap_(std::move(s.netmap)),
      engine_(std::move(s.engine)),
      profiles_(std::move(s.profiles)),
      current_profile_(std::move(s.current_profile)),
      files_(std::move(s.files)),
      file_targets_(std::move(s.file_targets)),
      login_url_(std::move(s.login_url)),
      version_(std::move(s.version)),
      backend_log_id_(std::move(s.backend_log_id)),
      faults_(std::move(s.faults)),
      timeline_(std::move(s.timeline)) {
  // With no current profile given, the ID of the first profile is used. This happens only if that
  // profile is an object with a string ID.
  if (current_profile_.empty() && !profiles_.empty() && profiles_.front().is_object()) {
    if (auto* id = profiles_.front().as_object().if_contains("ID"); id && id->is_string()) {
      current_profile_ = std::string(id->as_string());
    }
  }
  // A thread is started only when there are events to play.
  if (!timeline_.empty()) timeline_thread_ = std::thread([this] { RunTimeline(); });
}

Daemon::~Daemon() {
  // Shutdown sets shut_down_ first, so a timeline thread still waiting for the first watch returns
  // and the join can finish.
  Shutdown();
  if (timeline_thread_.joinable()) timeline_thread_.join();
}

void Daemon::Shutdown() {
  {
    std::lock_guard lock(mu_);
    shut_down_ = true;
    // Marking every watch gone and notifying makes each stream thread leave its loop.
    for (auto& w : watches_) w->gone = true;
    changed_.notify_all();
  }
  requests_.Close();
  cancel_();
}

// Must be called with mu_ held. An empty `serialized` means the text is built here, on first need.
void Daemon::BroadcastLocked(const json::object& notify, std::string serialized) {
  // Most watches get the notification whole: it is serialized once for all
  // of them (a 10,000-peer map is 13 MB), and copied only for a watch that
  // must not see engine counters.
  const bool has_engine = notify.contains("Engine");
  std::string whole;
  for (auto& w : watches_) {
    if (!has_engine || (w->mask & kWatchEngineUpdates)) {
      if (whole.empty()) whole = "J" + (serialized.empty() ? json::serialize(notify) : serialized);
      w->queue.push_back(whole);
      continue;
    }
    json::object copy = notify;
    copy.erase("Engine");
    // If Engine was the only member, a watch without engine updates gets nothing. For example,
    // {"Engine":{…}} is skipped for it, while {"State":6,"Engine":{…}} reaches it as {"State":6}.
    if (copy.empty()) continue;
    w->queue.push_back("J" + json::serialize(copy));
  }
  changed_.notify_all();
}

// Only members of the expected type are taken. NetMap is taken as any value, including null, and
// drops the cached text so the next initial notification serializes it again.
void Daemon::ApplyLocked(const json::object& n) {
  if (auto* v = n.if_contains("State"); v && v->is_number()) state_ = v->to_number<int>();
  if (auto* v = n.if_contains("Prefs"); v && v->is_object()) prefs_ = v->as_object();
  if (auto* v = n.if_contains("NetMap")) {
    netmap_ = *v;
    netmap_text_.reset();
  }
  if (auto* v = n.if_contains("Engine"); v && v->is_object()) engine_ = v->as_object();
}

void Daemon::InjectNotify(json::object notify) {
  std::lock_guard lock(mu_);
  std::string serialized = json::serialize(notify);
  base::Log(logf_, "notify: %s", serialized);
  ApplyLocked(notify);
  BroadcastLocked(notify, std::move(serialized));
}

void Daemon::InjectRaw(std::string bytes) {
  std::lock_guard lock(mu_);
  base::Log(logf_, "raw stream bytes: %q", bytes);
  // Raw bytes skip the mask filter and the newline framing, and go to every open watch.
  for (auto& w : watches_) w->queue.push_back("R" + bytes);
  changed_.notify_all();
}

void Daemon::SetStateLocked(int state) {
  // Setting the same state again sends nothing.
  if (state == state_) return;
  base::Log(logf_, "state %d -> %d", state_, state);
  state_ = state;
  BroadcastLocked(json::object{{"State", state}});
}

void Daemon::SetState(int state) {
  std::lock_guard lock(mu_);
  SetStateLocked(state);
}

void Daemon::SetFaults(Faults faults) {
  std::lock_guard lock(mu_);
  base::Log(logf_, "faults replaced");
  faults_ = std::move(faults);
}

void Daemon::AddFile(WaitingFile file) {
  std::lock_guard lock(mu_);
  base::Log(logf_, "file %q arrives (%d bytes)", file.name, file.content.size());
  // A file of the same name is replaced rather than listed twice. The empty FilesWaiting object
  // only tells the watchers to look.
  std::erase_if(files_, [&](const WaitingFile& f) { return f.name == file.name; });
  files_.push_back(std::move(file));
  BroadcastLocked(json::object{{"FilesWaiting", json::object{}}});
}

int Daemon::State() {
  std::lock_guard lock(mu_);
  return state_;
}

json::object Daemon::Prefs() {
  std::lock_guard lock(mu_);
  return prefs_;
}

Faults Daemon::CurrentFaults() {
  std::lock_guard lock(mu_);
  return faults_;
}

std::vector<RecordedRequest> Daemon::Requests() { return requests_.All(); }

base::Result<RecordedRequest> Daemon::WaitForRequest(std::string_view method, std::string_view target, size_t count,
                                                     std::chrono::milliseconds timeout) {
  return requests_.WaitFor({std::string(method), std::string(target)}, count, timeout);
}

base::Result<RecordedRequest> Daemon::WaitForRequest(const RequestPattern& pattern, size_t count,
                                                     std::chrono::milliseconds timeout) {
  return requests_.WaitFor(pattern, count, timeout);
}

size_t Daemon::OpenWatches() {
  std::lock_guard lock(mu_);
  return watches_.size();
}

std::vector<uint64_t> Daemon::OpenWatchMasks() {
  std::lock_guard lock(mu_);
  std::vector<uint64_t> masks;
  for (const auto& w : watches_) masks.push_back(w->mask);
  return masks;
}

// The done callback takes mu_ before notifying, so the wake-up cannot fall between the wait's
// check and its sleep. The function returns false if the context ends before exactly `n` watches
// are open.
bool Daemon::AwaitWatches(size_t n, const base::Context& ctx) {
  auto reg = ctx.OnDone([this] {
    std::lock_guard lock(mu_);
    changed_.notify_all();
  });
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] { return ctx.Done() || watches_.size() == n; });
  return watches_.size() == n;
}

// Returns an empty string when the mask selects nothing, and ServeWatch then queues no initial
// notification. Engine counters are included only if there are some.
std::string Daemon::InitialNotifyLocked(uint64_t mask) {
  // Written member by member so that the map, by far the largest part, is
  // serialized once per change rather than copied and serialized per watch
  // (half a second for 10,000 peers under Wine: the program's catch-up
  // after a restart would mostly measure this stand-in).
  std::string out;
  auto member = [&out](std::string_view key, std::string_view value_json) {
    out += out.empty() ? "{" : ",";
    // The key is passed through the JSON serializer so that it is quoted and escaped.
    out += json::serialize(json::string_view(key.data(), key.size()));
    out += ':';
    out += value_json;
  };
  if (mask & (kWatchInitialState | kWatchInitialPrefs | kWatchInitialNetMap)) {
    member("Version", json::serialize(json::value(version_)));
  }
  if (mask & kWatchInitialState) {
    member("State", std::to_string(state_));
    if (!backend_log_id_.empty()) member("BackendLogID", json::serialize(json::value(backend_log_id_)));
  }
  if (mask & kWatchInitialPrefs) member("Prefs", json::serialize(prefs_));
  if (mask & kWatchInitialNetMap) {
    if (!netmap_text_) netmap_text_ = json::serialize(netmap_);
    member("NetMap", *netmap_text_);
  }
  if ((mask & kWatchEngineUpdates) && !engine_.empty()) member("Engine", json::serialize(engine_));
  if (!out.empty()) out += '}';
  return out;
}

// Falls back to an empty ID and Name when no profile matches.
json::object Daemon::CurrentProfileLocked() {
  for (const auto& p : profiles_) {
    if (!p.is_object()) continue;
    auto* id = p.as_object().if_contains("ID");
    if (id && id->is_string() && id->as_string() == current_profile_) return p.as_object();
  }
  return json::object{{"ID", ""}, {"Name", ""}};
}

// Saves the outgoing profile's state. A profile seen for the first time starts stopped, with empty
// preferences and a null map. Watchers get all three members at once.
void Daemon::SwitchProfileLocked(const std::string& id) {
  saved_[current_profile_] = ProfileData{state_, prefs_, netmap_};
  current_profile_ = id;
  auto it = saved_.find(id);
  ProfileData next = it != saved_.end() ? it->second : ProfileData{kStopped, json::object{}, nullptr};
  state_ = next.state;
  prefs_ = std::move(next.prefs);
  netmap_ = std::move(next.netmap);
  netmap_text_.reset();
  BroadcastLocked(json::object{{"State", state_}, {"Prefs", prefs_}, {"NetMap", netmap_}});
}

void Daemon::RunTimeline() {
  {
    // The timeline starts with the first watch, so a demo plays out once the
    // tray program has connected.
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return any_watch_ || shut_down_; });
    if (shut_down_) return;
  }
  for (auto& ev : timeline_) {
    // Each event's `after` counts from the previous event, or from the first watch. Playback stops
    // when the sleep is cut short.
    if (!clock_.Sleep(ctx_, ev.after)) return;
    std::lock_guard lock(mu_);
    // Within one event, faults apply first, so the event's own notification already meets them.
    if (ev.faults) faults_ = *ev.faults;
    if (ev.state) SetStateLocked(*ev.state);
    if (ev.notify) {
      std::string serialized = json::serialize(*ev.notify);
      base::Log(logf_, "timeline notify: %s", serialized);
      ApplyLocked(*ev.notify);
      BroadcastLocked(*ev.notify, std::move(serialized));
    }
    if (ev.file) {
      std::erase_if(files_, [&](const WaitingFile& f) { return f.name == ev.file->name; });
      files_.push_back(*ev.file);
      BroadcastLocked(json::object{{"FilesWaiting", json::object{}}});
    }
  }
}

void Daemon::ServeWatch(const HttpRequest& req, ResponseWriter& w) {
  uint64_t mask = 0;
  try {
    // A missing mask counts as 0. A value with no leading digits makes stoull throw and earns a
    // 400.
    mask = std::stoull(req.QueryValue("mask").empty() ? "0" : req.QueryValue("mask"));
  } catch (...) {
    (void)w.ReplyError(400, "invalid mask");
    return;
  }
  auto watch = std::make_shared<Watch>();
  watch->mask = mask;
  {
    std::lock_guard lock(mu_);
    // Refusal is checked before shutdown, so a refusing daemon answers 401 even while shutting
    // down.
    if (faults_.refuse_watch) {
      base::Log(logf_, "watch refused (another user holds the daemon)");
      (void)w.ReplyError(401, "orvaned is in use by another user");
      return;
    }
    if (shut_down_) {
      (void)w.ReplyError(503, "shutting down");
      return;
    }
    std::string initial = InitialNotifyLocked(mask);
    // The initial notification is queued before the watch joins the list, under the same lock, so
    // no broadcast can get ahead of it.
    if (!initial.empty()) watch->queue.push_back("J" + initial);
    watches_.push_back(watch);
    // any_watch_ releases the timeline thread, which waits for it.
    any_watch_ = true;
    changed_.notify_all();
  }
  base::Log(logf_, "watch opened, mask %d", mask);
  net::Conn& conn = w.Hijack();
  // The client ends a stream by closing its connection; a reader on the side
  // notices that while this thread waits for notifications.
  std::thread peer([&] {
    char buf[512];
    while (conn.Read(w.ctx(), std::span<char>(buf, sizeof(buf)))) {
    }
    std::lock_guard lock(mu_);
    watch->gone = true;
    changed_.notify_all();
  });
  base::Error err = w.StartStream(200, "application/json");
  while (!err) {
    std::string item;
    bool cut;
    {
      std::unique_lock lock(mu_);
      changed_.wait(lock, [&] { return watch->gone || !watch->queue.empty(); });
      // Being gone wins over a non-empty queue, so pending items are dropped.
      if (watch->gone) break;
      item = std::move(watch->queue.front());
      watch->queue.pop_front();
      // Only notifications are cut, never raw bytes, and faults_ is read under the lock.
      cut = faults_.cut_stream && item[0] == 'J';
    }
    std::string_view body = std::string_view(item).substr(1);
    if (cut) {
      base::Log(logf_, "cutting the stream inside a notification");
      (void)w.WriteChunk(body.substr(0, body.size() / 2));
      break;
    }
    if (item[0] == 'J') {
      // A large notification goes out in pieces, so that the reader gets
      // its first bytes while the rest is still being written (a pipe
      // passes one write whole before any of it can be read under Wine).
      for (size_t off = 0; off < body.size() && !err; off += kStreamPiece) {
        err = w.WriteChunk(body.substr(off, kStreamPiece));
      }
      if (!err) err = w.WriteChunk("\n");
    } else {
      err = w.WriteChunk(body);
    }
  }
  // Closing the connection ends the reader thread's Read, so the join below returns.
  conn.Close();
  peer.join();
  std::lock_guard lock(mu_);
  // Removing the watch and notifying lets AwaitWatches see the lower count.
  watches_.remove(watch);
  changed_.notify_all();
  base::Log(logf_, "watch closed");
}

}  // namespace orvane::sim
