// The scenario a simulator run follows: the daemon's initial data, the
// faults to play, and a timeline of events. Read from JSON (see README.md).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "base/duration.h"
#include "base/error.h"

namespace orvane::sim {

// A canned answer for requests matching a method and path.
struct ErrorRule {
  std::string method;  // empty: any
  std::string path;    // exact, or a prefix when it ends in '*'
  int status = 500;
  std::string body;  // sent as is (JSON content type when it starts with '{')
};

struct DelayRule {
  std::string method;
  std::string path;  // as in ErrorRule
  base::Duration delay{0};
};

struct Faults {
  bool refuse_watch = false;    // watch answered "401 Unauthorized"
  bool cut_stream = false;      // watch streams end inside their next notification
  bool refuse_connect = false;  // CONNECT answered "403 Forbidden"
  bool chunk_files = false;     // waiting files served without a declared length
  std::vector<ErrorRule> errors;
  std::vector<DelayRule> delays;
};

struct WaitingFile {
  std::string name;
  std::string content;
};

struct TimelineEvent {
  base::Duration after{0};                   // after the previous event
  std::optional<boost::json::object> notify;  // sent to every watcher, and applied
  std::optional<int> state;                  // a state change
  std::optional<Faults> faults;              // replaces the faults
  std::optional<WaitingFile> file;           // a file arrives
};

struct Scenario {
  int state = 4;
  boost::json::object prefs;
  boost::json::value netmap;  // null when absent
  boost::json::object engine;
  boost::json::array profiles;  // LoginProfile objects; the first is current unless named
  std::string current_profile;
  std::vector<WaitingFile> files;
  boost::json::array file_targets;
  std::string login_url = "https://login.orvane.example/a/0123456789abcdef";
  std::string version = "1.60.0-sim";
  std::string backend_log_id;
  Faults faults;
  std::vector<TimelineEvent> timeline;
};

// Parses a scenario; an empty text gives the default scenario.
[[nodiscard]] base::Result<Scenario> ParseScenario(std::string_view json);
[[nodiscard]] base::Result<Scenario> LoadScenario(const std::string& file);
[[nodiscard]] base::Result<Faults> ParseFaults(const boost::json::value& v);

}  // namespace orvane::sim
