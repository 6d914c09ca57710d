// The simulated daemon: the state behind the local API (backend state,
// preferences per profile, network map, profiles, waiting files, file
// targets), the open notification streams, the faults in force and the log
// of every request received. Thread-safe: the server's connection threads,
// the timeline and the control endpoint all call in at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>

#include "base/clock.h"
#include "base/context.h"
#include "base/format.h"
#include "http_server.h"
#include "request_log.h"
#include "scenario.h"

namespace orvane::sim {

// Watch mask bits (the "mask" query value of a watch request).
inline constexpr uint64_t kWatchEngineUpdates = 1;
inline constexpr uint64_t kWatchInitialState = 2;
inline constexpr uint64_t kWatchInitialPrefs = 4;
inline constexpr uint64_t kWatchInitialNetMap = 8;

// Backend states.
inline constexpr int kNeedsLogin = 2;
inline constexpr int kStopped = 4;
inline constexpr int kStarting = 5;
inline constexpr int kRunning = 6;

class Daemon {
 public:
  Daemon(Scenario scenario, base::Clock& clock, base::Logf logf);
  ~Daemon();
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  // The local API: every request the client makes (and CONNECT).
  void HandleLocalApi(const HttpRequest& req, ResponseWriter& w);

  // Applies a notification's "State", "Prefs", "NetMap" and "Engine" to the
  // daemon's data and sends it to every open stream ("Engine" only to
  // streams that asked for engine updates).
  void InjectNotify(boost::json::object notify);
  // Sends bytes as they are to every open stream (for split or merged
  // objects and malformed input).
  void InjectRaw(std::string bytes);
  void SetState(int state);
  void SetFaults(Faults faults);
  // A file arrives; streams are told with "FilesWaiting".
  void AddFile(WaitingFile file);

  int State();
  boost::json::object Prefs();
  Faults CurrentFaults();
  std::vector<RecordedRequest> Requests();
  // Waits until `count` requests of `method` to `target` (exact, or a prefix
  // when it ends in '*': "/localapi/v0/watch-ipn-bus*") have arrived and
  // gives the count-th. Real time: the limit bounds a test's wait. Timeout
  // lists every request received; Canceled after Shutdown.
  [[nodiscard]] base::Result<RecordedRequest> WaitForRequest(std::string_view method, std::string_view target,
                                                             size_t count = 1,
                                                             std::chrono::milliseconds timeout = std::chrono::seconds(20));
  [[nodiscard]] base::Result<RecordedRequest> WaitForRequest(const RequestPattern& pattern, size_t count,
                                                             std::chrono::milliseconds timeout);
  size_t OpenWatches();
  // The masks of the open streams, oldest first.
  std::vector<uint64_t> OpenWatchMasks();
  // Blocks until exactly n streams are open or ctx ends; true when reached.
  bool AwaitWatches(size_t n, const base::Context& ctx);

  // Ends every stream and the timeline; later watches are refused.
  void Shutdown();

 private:
  struct Watch;
  struct ProfileData {
    int state = kStopped;
    boost::json::object prefs;
    boost::json::value netmap;
  };

  // Local API pieces (local_api.cc).
  bool PlayFaults(const HttpRequest& req, ResponseWriter& w);
  void ServeWatch(const HttpRequest& req, ResponseWriter& w);
  void ServePrefs(const HttpRequest& req, ResponseWriter& w);
  void ServeProfiles(const HttpRequest& req, ResponseWriter& w, std::string_view rest);
  void ServeFiles(const HttpRequest& req, ResponseWriter& w, std::string_view rest);
  void ServeBugReport(const HttpRequest& req, ResponseWriter& w);
  void ServeConnect(const HttpRequest& req, ResponseWriter& w);

  // With mu_ held.
  // `serialized`: the notification as JSON when the caller has it already.
  void BroadcastLocked(const boost::json::object& notify, std::string serialized = {});
  void ApplyLocked(const boost::json::object& notify);
  void SetStateLocked(int state);
  // The first notification of a watch with `mask`, as JSON text; empty when
  // the mask asks for nothing.
  std::string InitialNotifyLocked(uint64_t mask);
  boost::json::object CurrentProfileLocked();
  void SwitchProfileLocked(const std::string& id);

  void RunTimeline();

  base::Clock& clock_;
  base::Logf logf_;
  // Ends with Stop/Shutdown; every blocking call of the server waits on it.
  std::pair<base::Context, base::CancelFunc> life_ =
      base::Context::WithCancel(base::Context::Background());
  const base::Context& ctx_ = life_.first;
  const base::CancelFunc& cancel_ = life_.second;

  std::mutex mu_;
  std::condition_variable changed_;
  int state_;
  boost::json::object prefs_;
  boost::json::value netmap_;
  std::optional<std::string> netmap_text_;  // netmap_ serialized, made on first use
  boost::json::object engine_;
  boost::json::array profiles_;
  std::string current_profile_;
  std::map<std::string, ProfileData> saved_;  // data of the profiles not in use
  std::vector<WaitingFile> files_;
  boost::json::array file_targets_;
  std::string login_url_;
  std::string version_;
  std::string backend_log_id_;
  Faults faults_;
  std::vector<TimelineEvent> timeline_;
  std::list<std::shared_ptr<Watch>> watches_;
  RequestLog requests_;  // its own lock and condition variable
  uint64_t bugreports_ = 0;
  uint64_t new_profiles_ = 0;
  bool any_watch_ = false;
  bool shut_down_ = false;
  std::thread timeline_thread_;
};

}  // namespace orvane::sim
