// The client of the daemon's local API: HTTP/1.1 over the daemon pipe (a
// Unix socket on Linux) to a fixed placeholder host.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "client/access_denied.h"
#include "client/api_types.h"
#include "ipn/login_profile.h"
#include "ipn/masked_prefs.h"
#include "ipn/options.h"
#include "ipn/prefs.h"
#include "net/conn/conn.h"
#include "net/http/body.h"
#include "net/http/client.h"
#include "net/http/request.h"
#include "net/http/response.h"
#include "safesocket/process_source.h"

namespace orvane::client {

class IPNBusWatcher;

// The host of every request URL; never resolved: the dialer maps it to the pipe.
inline constexpr std::string_view kLocalApiHost = "local-orvaned.sock";
// Sent with every request.
inline constexpr std::string_view kCapabilityHeader = "Orvane-Cap";
inline constexpr std::string_view kCapabilityVersion = "63";

struct BugReportOptions {
  std::string Note;
  bool Diagnose = false;
  // When set, the daemon records until this context ends (or the request's
  // does): the request body is a stream that ends then.
  std::optional<base::Context> Record;
};

struct ProfileStatusResult {
  ipn::LoginProfile current;
  std::vector<ipn::LoginProfile> all;
};

// An open waiting-file download: read `body` (Size bytes), then close it.
struct WaitingFileStream {
  std::unique_ptr<net::http::Body> body;
  int64_t size = 0;
};

// Thread-safe: any number of threads may make requests at once; each request
// in flight has its own connection (idle ones are kept for reuse). Set the
// fields before the first request; they are read when the HTTP client is
// made, once.
class LocalClient {
 public:
  // How to reach the daemon; empty: the pipe (Socket) through safesocket.
  net::DialFunc Dial;
  // Pipe name or socket path; empty: safesocket::DefaultSocketPath().
  std::string Socket;
  // Never look for a local TCP port instead of the pipe. No such port is
  // offered on Windows, so it changes nothing.
  bool UseSocketOnly = false;
  // Time source and process list of the built-in dialer's retries (tests).
  base::Clock* clock = nullptr;
  safesocket::ProcessSource* processes = nullptr;

  LocalClient();
  ~LocalClient();
  LocalClient(const LocalClient&) = delete;
  LocalClient& operator=(const LocalClient&) = delete;

  // Adds the capability header and sends. Any status is a response.
  [[nodiscard]] base::Result<net::http::Response> DoLocalRequest(const base::Context& ctx, net::http::Request req);

  [[nodiscard]] base::Result<ipn::Prefs> GetPrefs(const base::Context& ctx);
  // Returns the daemon's new preferences.
  [[nodiscard]] base::Result<ipn::Prefs> EditPrefs(const base::Context& ctx, const ipn::MaskedPrefs& edit);
  [[nodiscard]] base::Error Start(const base::Context& ctx, const ipn::Options& options);
  [[nodiscard]] base::Error StartLoginInteractive(const base::Context& ctx);
  [[nodiscard]] base::Error Logout(const base::Context& ctx);
  // The current profile, then (only when that worked) every profile.
  [[nodiscard]] base::Result<ProfileStatusResult> ProfileStatus(const base::Context& ctx);
  [[nodiscard]] base::Error SwitchProfile(const base::Context& ctx, std::string_view id);
  [[nodiscard]] base::Error SwitchToEmptyProfile(const base::Context& ctx);
  // `wait` is sent in whole seconds, the fraction dropped.
  [[nodiscard]] base::Result<std::vector<WaitingFile>> AwaitWaitingFiles(const base::Context& ctx,
                                                                          base::Duration wait);
  // Fails with "unexpected chunking" when the daemon declares no length.
  [[nodiscard]] base::Result<WaitingFileStream> GetWaitingFile(const base::Context& ctx, std::string_view name);
  [[nodiscard]] base::Error DeleteWaitingFile(const base::Context& ctx, std::string_view name);
  [[nodiscard]] base::Result<std::vector<FileTarget>> FileTargets(const base::Context& ctx);
  // The bug-report marker.
  [[nodiscard]] base::Result<std::string> BugReportWithOpts(const base::Context& ctx, const BugReportOptions& opts);
  // Opens the notification stream. A refusal fails with the status line as
  // the text ("401 Unauthorized") and leaves no connection open.
  [[nodiscard]] base::Result<std::unique_ptr<IPNBusWatcher>> WatchIPNBus(const base::Context& ctx, uint64_t mask);

  // The underlying HTTP client (made on first use).
  net::http::Client& HttpClient();

 private:
  // DoLocalRequest, with status 403 turned into AccessDeniedError.
  [[nodiscard]] base::Result<net::http::Response> DoNiceRequest(const base::Context& ctx, net::http::Request req);
  // Sends, reads the whole body, and checks the status.
  [[nodiscard]] base::Result<std::string> Send(const base::Context& ctx, std::string_view method,
                                               std::string_view path, int want_status,
                                               std::optional<std::string> body = std::nullopt);
  [[nodiscard]] base::Result<net::ConnPtr> DialPipe(const base::Context& ctx, std::string_view network,
                                                    std::string_view address);

  std::once_flag once_;
  std::unique_ptr<net::http::Client> http_;
};

// The URL of a local API path.
std::string LocalApiUrl(std::string_view path);

}  // namespace orvane::client
