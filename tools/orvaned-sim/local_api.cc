// Routing and answers of the local API.

#include <boost/json.hpp>

#include "base/format.h"
#include "base/time.h"
#include "daemon.h"

namespace orvane::sim {
namespace json = boost::json;
namespace {

// Every routed path must start with this; the remainder selects the handler.
constexpr std::string_view kApi = "/localapi/v0/";

// An empty method in a rule matches any method.
bool RuleMatches(const std::string& method, const std::string& path, const HttpRequest& req) {
  return (method.empty() || method == req.method) && PatternMatches(path, req.path);
}

base::Error ReplyJson(ResponseWriter& w, int status, const json::value& v) {
  return w.Reply(status, "application/json", json::serialize(v) + "\n");
}

}  // namespace

// Works on a copy of the faults, so rules can change while a delay sleeps. Every matching delay
// applies in order, so two matching delays add up, and then the first matching error rule answers.
// A true return means the request is already answered or abandoned and must not be routed.
bool Daemon::PlayFaults(const HttpRequest& req, ResponseWriter& w) {
  Faults faults = CurrentFaults();
  for (const auto& d : faults.delays) {
    if (!RuleMatches(d.method, d.path, req)) continue;
    base::Log(logf_, "delaying %s %s by %v", req.method, req.path, d.delay);
    // When the sleep is cut short the request gets no answer at all.
    if (!clock_.Sleep(ctx_, d.delay)) return true;
  }
  for (const auto& e : faults.errors) {
    if (!RuleMatches(e.method, e.path, req)) continue;
    base::Log(logf_, "answering %s %s with %d", req.method, req.path, e.status);
    (void)w.Reply(e.status, e.body.starts_with("{") ? "application/json" : "text/plain; charset=utf-8", e.body);
    return true;
  }
  return false;
}

void Daemon::HandleLocalApi(const HttpRequest& req, ResponseWriter& w) {
  // Recorded before faults or routing, so WaitForRequest sees requests that are delayed, failed or
  // unknown.
  requests_.Record(req.method, req.target, req.raw);
  base::Log(logf_, "%s %s", req.method, req.target);
  // CONNECT skips the fault rules and routing.
  if (req.method == "CONNECT") {
    ServeConnect(req, w);
    return;
  }
  if (PlayFaults(req, w)) return;
  if (!req.path.starts_with(kApi)) {
    (void)w.ReplyError(404, "not found");
    return;
  }
  const std::string_view rest = std::string_view(req.path).substr(kApi.size());
  if (rest == "watch-ipn-bus" && req.method == "GET") return ServeWatch(req, w);
  if (rest == "prefs") return ServePrefs(req, w);
  // 9 and 6 are the lengths of "profiles/" and "files/"; an empty rest means the collection
  // itself.
  if (rest.starts_with("profiles/")) return ServeProfiles(req, w, rest.substr(9));
  if (rest.starts_with("files/")) return ServeFiles(req, w, rest.substr(6));
  if (rest == "bugreport" && req.method == "POST") return ServeBugReport(req, w);
  if (rest == "file-targets" && req.method == "GET") {
    // The targets are copied under mu_ and the reply is written after unlocking, so a slow client
    // does not hold up other callers.
    std::unique_lock lock(mu_);
    json::array targets = file_targets_;
    lock.unlock();
    (void)ReplyJson(w, 200, targets);
    return;
  }
  if (rest == "start" && req.method == "POST") {
    std::error_code ec;
    // The body is checked only for being a JSON object; its contents are not applied.
    json::value opts = json::parse(req.body, ec);
    if (ec || !opts.is_object()) {
      (void)w.ReplyError(400, "invalid Options JSON");
      return;
    }
    std::lock_guard lock(mu_);
    // Only state 0 moves to NeedsLogin; any other state is kept and rebroadcast with the prefs.
    if (state_ == 0) state_ = kNeedsLogin;
    BroadcastLocked(json::object{{"State", state_}, {"Prefs", prefs_}});
    (void)w.Reply(204, "", "");
    return;
  }
  if (rest == "login-interactive" && req.method == "POST") {
    std::lock_guard lock(mu_);
    BroadcastLocked(json::object{{"BrowseToURL", login_url_}});
    (void)w.Reply(204, "", "");
    return;
  }
  if (rest == "logout" && req.method == "POST") {
    std::lock_guard lock(mu_);
    // Logging out sets LoggedOut, clears WantRunning and forces NeedsLogin whatever the state was.
    prefs_["LoggedOut"] = true;
    prefs_["WantRunning"] = false;
    state_ = kNeedsLogin;
    BroadcastLocked(json::object{{"State", state_}, {"Prefs", prefs_}});
    (void)w.Reply(204, "", "");
    return;
  }
  (void)w.ReplyError(404, base::Sprintf("no handler for %s %s", req.method, req.path));
}

void Daemon::ServePrefs(const HttpRequest& req, ResponseWriter& w) {
  if (req.method == "GET") {
    (void)ReplyJson(w, 200, Prefs());
    return;
  }
  if (req.method != "PATCH") {
    (void)w.ReplyError(405, "want GET or PATCH");
    return;
  }
  std::error_code ec;
  json::value edit = json::parse(req.body, ec);
  // PATCH bodies are masked edits: only fields whose "<Name>Set" flag is true change.
  if (ec || !edit.is_object()) {
    (void)w.ReplyError(400, "invalid MaskedPrefs JSON");
    return;
  }
  std::lock_guard lock(mu_);
  const bool was_running = prefs_.contains("WantRunning") && prefs_["WantRunning"].is_bool() && prefs_["WantRunning"].as_bool();
  // Exactly the flagged fields change; a flagged field left out of the edit
  // (members omitted at their zero value) goes back to its zero value.
  for (const auto& [key, flag] : edit.as_object()) {
    // For {"HostnameSet":true,"Hostname":"a","PortSet":false,"Port":1} only Hostname changes.
    // {"ShieldsUpSet":true} alone erases ShieldsUp.
    if (!key.ends_with("Set") || !flag.is_bool() || !flag.as_bool()) continue;
    const std::string field(key.substr(0, key.size() - 3));
    const json::value* v = edit.as_object().if_contains(field);
    if (v) {
      prefs_[field] = *v;
    } else {
      prefs_.erase(field);
    }
    base::Log(logf_, "prefs: %s set", field);
  }
  const bool want = prefs_.contains("WantRunning") && prefs_["WantRunning"].is_bool() && prefs_["WantRunning"].as_bool();
  BroadcastLocked(json::object{{"Prefs", prefs_}});
  // Only a change of WantRunning moves the state. Turning it on from Stopped steps through
  // Starting to Running, while from NeedsLogin nothing changes. Turning it off stops a Running or
  // Starting backend. The new prefs are broadcast before any state change.
  if (want != was_running) {
    if (want && state_ == kStopped) {
      SetStateLocked(kStarting);
      SetStateLocked(kRunning);
    } else if (!want && (state_ == kRunning || state_ == kStarting)) {
      SetStateLocked(kStopped);
    }
  }
  (void)ReplyJson(w, 200, prefs_);
}

void Daemon::ServeProfiles(const HttpRequest& req, ResponseWriter& w, std::string_view rest) {
  std::lock_guard lock(mu_);
  if (rest == "current" && req.method == "GET") {
    (void)ReplyJson(w, 200, CurrentProfileLocked());
    return;
  }
  if (rest.empty() && req.method == "GET") {
    (void)ReplyJson(w, 200, profiles_);
    return;
  }
  if (rest.empty() && req.method == "PUT") {
    // The counter only grows, so ids run sim-new-1, sim-new-2 and so on and are never reused.
    const std::string id = base::Sprintf("sim-new-%d", ++new_profiles_);
    profiles_.push_back(json::object{{"ID", id}, {"Name", ""}});
    base::Log(logf_, "new empty profile %q", id);
    SwitchProfileLocked(id);
    SetStateLocked(kNeedsLogin);
    (void)w.Reply(201, "", "");
    return;
  }
  if (!rest.empty() && req.method == "POST") {
    // The id is decoded with '+' kept, and it must be listed in profiles_. Choosing the current
    // profile still answers 204 without switching.
    const std::string id = PercentDecode(rest);
    bool known = false;
    for (const auto& p : profiles_) {
      auto* pid = p.is_object() ? p.as_object().if_contains("ID") : nullptr;
      if (pid && pid->is_string() && pid->as_string() == id) known = true;
    }
    if (!known) {
      (void)w.ReplyError(404, base::Sprintf("profile %q not found", id));
      return;
    }
    base::Log(logf_, "switching to profile %q", id);
    if (id != current_profile_) SwitchProfileLocked(id);
    (void)w.Reply(204, "", "");
    return;
  }
  (void)w.ReplyError(405, "unsupported profiles request");
}

void Daemon::ServeFiles(const HttpRequest& req, ResponseWriter& w, std::string_view rest) {
  if (rest.empty() && req.method == "GET") {
    int64_t waitsec = 0;
    try {
      // stoll throws on text with no leading number, giving 400; "5x" reads as 5. Zero or negative
      // values do not wait.
      if (!req.QueryValue("waitsec").empty()) waitsec = std::stoll(req.QueryValue("waitsec"));
    } catch (...) {
      (void)w.ReplyError(400, "invalid waitsec");
      return;
    }
    std::unique_lock lock(mu_);
    if (files_.empty() && waitsec > 0) {
      // Waits until a file is waiting or the daemon shuts down, and at most waitsec seconds.
      changed_.wait_for(lock, std::chrono::seconds(waitsec), [&] { return !files_.empty() || shut_down_; });
    }
    json::array list;
    for (const auto& f : files_) {
      list.push_back(json::object{{"Name", f.name}, {"Size", static_cast<int64_t>(f.content.size())}});
    }
    lock.unlock();
    (void)ReplyJson(w, 200, list);
    return;
  }
  // A missing file gives 404 before the method is checked.
  const std::string name = PercentDecode(rest);
  std::unique_lock lock(mu_);
  auto it = std::ranges::find_if(files_, [&](const WaitingFile& f) { return f.name == name; });
  if (it == files_.end()) {
    lock.unlock();
    (void)w.ReplyError(404, base::Sprintf("file %q not found", name));
    return;
  }
  if (req.method == "DELETE") {
    files_.erase(it);
    lock.unlock();
    base::Log(logf_, "file %q deleted", name);
    (void)w.Reply(204, "", "");
    return;
  }
  if (req.method != "GET") {
    lock.unlock();
    (void)w.ReplyError(405, "want GET or DELETE");
    return;
  }
  // The content is copied so the lock can be released before a possibly slow write.
  const std::string content = it->content;
  const bool chunked = faults_.chunk_files;
  lock.unlock();
  if (!chunked) {
    (void)w.Reply(200, "application/octet-stream", content);
    return;
  }
  // The chunk_files fault sends the file as a chunked stream. Each write follows only when the
  // previous one reports no error, and an empty file gives a stream with just the terminator.
  if (!w.StartStream(200, "application/octet-stream")) {
    if (!w.WriteChunk(content)) (void)w.EndStream();
  }
}

void Daemon::ServeBugReport(const HttpRequest& req, ResponseWriter& w) {
  std::unique_lock lock(mu_);
  // Each report gets the next counter value. In the marker it is 16 hex digits, so report 26 shows
  // as 000000000000001a, followed by the clock's civil time from CivilAt(0).
  const uint64_t n = ++bugreports_;
  lock.unlock();
  const base::Time::Civil c = clock_.Now().CivilAt(0);
  const std::string marker = base::Sprintf("BUG-%016x-%04d%02d%02d%02d%02d%02dZ", n, c.year, c.month, c.day, c.hour,
                                           c.minute, c.second);
  // The note, diagnose and record query values are only logged; the answer is the marker alone.
  base::Log(logf_, "bug report %s (note %q, diagnose %q, record %q)", marker, req.QueryValue("note"),
            req.QueryValue("diagnose"), req.QueryValue("record"));
  (void)w.Reply(200, "text/plain; charset=utf-8", marker + "\n");
}

}  // namespace orvane::sim
