// A whole simulator: the daemon's local API on one endpoint and the control
// endpoint on another, both served until Stop.
#pragma once

#include <memory>
#include <string>

#include "base/clock.h"
#include "base/format.h"
#include "daemon.h"
#include "http_server.h"
#include "scenario.h"

namespace orvane::sim {

struct SimulatorOptions {
  // Pipe name or socket path of the local API; empty: the daemon's default.
  std::string path;
  // Control endpoint; empty: ControlPathFor(path).
  std::string control_path;
  Scenario scenario;
  base::Clock* clock = nullptr;  // null: the real clock
  base::Logf logf;               // what the simulator does, line by line
};

// The control endpoint beside a local API endpoint: "<pipe>-control" or
// "<socket>.control".
std::string ControlPathFor(const std::string& path);

class Simulator {
 public:
  // Listens on both endpoints and serves them on background threads.
  [[nodiscard]] static base::Result<std::unique_ptr<Simulator>> Start(SimulatorOptions options);
  ~Simulator();

  // Ends streams, closes both endpoints and joins every thread. Idempotent.
  void Stop();

  Daemon& daemon() { return *daemon_; }
  const std::string& path() const { return api_->path(); }
  const std::string& control_path() const { return control_->path(); }
  // Connections open on the local API endpoint.
  size_t OpenConnections() { return api_->OpenConnections(); }
  bool AwaitOpenConnections(size_t n, const base::Context& ctx) { return api_->AwaitOpenConnections(n, ctx); }

 private:
  Simulator() = default;
  void HandleControl(const HttpRequest& req, ResponseWriter& w);

  base::Logf logf_;
  std::unique_ptr<Daemon> daemon_;
  std::unique_ptr<HttpServer> api_;
  std::unique_ptr<HttpServer> control_;
};

}  // namespace orvane::sim
