// The log of every local-API request the simulator received, byte for byte,
// and waits for a request to arrive. Thread-safe: connection threads record
// while tests and the control endpoint read and wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace orvane::sim {

struct RecordedRequest {
  std::string method;
  std::string target;
  std::string raw;
  size_t index = 0;  // position in the log, from 0
};

// A path or target pattern: exact, or a prefix when it ends in '*'.
bool PatternMatches(std::string_view pattern, std::string_view text);

// Which requests a wait looks for.
struct RequestPattern {
  std::string method;                 // empty: any
  std::string target;                 // exact, or a prefix when it ends in '*'
  std::vector<std::string> contains;  // each must appear in the raw bytes
  size_t after = 0;                   // only requests with an index from this on

  bool Matches(const RecordedRequest& r) const;
  // "PATCH /localapi/v0/prefs containing "x"" for failure messages.
  std::string Describe() const;
};

class RequestLog {
 public:
  void Record(std::string method, std::string target, std::string raw);
  std::vector<RecordedRequest> All() const;
  size_t Size() const;

  // Waits until `count` requests matching `pattern` have arrived (counting
  // those already there) and gives the count-th. The limit is real time,
  // whatever clock the daemon follows: it bounds a test's wait. Errors:
  // Timeout naming the pattern and listing every request received; Canceled
  // once the log is closed.
  [[nodiscard]] base::Result<RecordedRequest> WaitFor(const RequestPattern& pattern, size_t count,
                                                      std::chrono::milliseconds timeout) const;

  // Wakes every wait (they fail); later waits fail at once. Records still count.
  void Close();

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable arrived_;
  std::vector<RecordedRequest> requests_;
  bool closed_ = false;
};

}  // namespace orvane::sim
