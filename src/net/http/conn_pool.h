// Idle connections kept for reuse, keyed by where they lead. Internal to
// net/http. Thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/duration.h"
#include "net/conn/conn.h"
#include "net/http/response_parser.h"

namespace orvane::net::http::internal {

// A connection with its response parser.
struct PersistConn {
  ConnPtr conn;
  // The stream beneath a TLS session on `conn` (owned by it), or null: the
  // socket tells that a peer wrote or closed even when the session cannot.
  Conn* transport = nullptr;
  std::unique_ptr<ResponseParser> parser;
  std::string key;
  bool reused = false;

  // True when something arrived or the stream ended while the connection
  // was idle: whatever it is, it is no answer to a request not yet sent.
  bool StirredWhileIdle() const { return conn->ReadReady() || (transport && transport->ReadReady()); }
};

struct PoolLimits {
  int max_idle = 0;           // all keys together; zero: no limit
  int max_idle_per_key = 2;
  base::Duration idle_timeout{0};  // zero: forever
};

class ConnPool : public std::enable_shared_from_this<ConnPool> {
 public:
  ConnPool(PoolLimits limits, base::Clock& clock) : limits_(limits), clock_(clock) {}
  ~ConnPool();

  // The most recently returned idle connection for `key`, or null.
  std::unique_ptr<PersistConn> Get(const std::string& key);
  // Keeps `pc` idle, or closes it when that would break a limit (the oldest
  // idle connection overall makes room when only the total limit is hit).
  void Put(std::unique_ptr<PersistConn> pc);
  void CloseIdle();
  size_t IdleCount() const;

 private:
  struct Idle {
    std::unique_ptr<PersistConn> pc;
    uint64_t id = 0;
    std::chrono::steady_clock::time_point since;
    std::unique_ptr<base::Timer> timer;
  };
  void Expire(const std::string& key, uint64_t id);

  const PoolLimits limits_;
  base::Clock& clock_;
  mutable std::mutex mu_;
  std::map<std::string, std::deque<Idle>> idle_;  // newest at the back
  std::vector<std::unique_ptr<base::Timer>> fired_;
  size_t count_ = 0;
  uint64_t next_id_ = 1;
};

}  // namespace orvane::net::http::internal
