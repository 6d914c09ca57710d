// The HTTP clients the log uploader posts through. This is the one place
// that decides how uploads reach the log service.
#pragma once

#include <memory>
#include <string_view>

#include "base/format.h"
#include "net/http/client.h"

namespace orvane::logpolicy {

// A client for uploads to `host` (the server name its TLS sessions verify):
// dials the host directly, keeps at most 2 idle connections. `logf`
// receives the transport's own lines (none yet). Thread-safe.
std::shared_ptr<net::http::Client> NewLogHTTPClient(std::string_view host, base::Logf logf);

// A client that never leaves the machine: every plain-HTTP request is read to
// its end and answered "200 OK" with an empty body, on an in-memory
// connection. It cannot answer https URLs (the HTTP client always runs TLS for
// those and there is no server here to shake hands with), so it is paired
// with an "http://" server URL (NoopServerURL). Thread-safe.
std::shared_ptr<net::http::Client> NewNoopLogHTTPClient();

// The upload server URL that goes with NewNoopLogHTTPClient.
inline constexpr std::string_view kNoopServerURL = "http://log.orvane.io";

}  // namespace orvane::logpolicy
