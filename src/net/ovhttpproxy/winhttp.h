// One question to the system's automatic proxy discovery (WinHTTP: WPAD by
// DHCP and the user's PAC script) for one URL. Windows only; elsewhere there
// is no system discovery.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/format.h"
#include "net/url/url.h"

namespace orvane::ovhttpproxy {

// Where a query writes: `logf` for ordinary lines, `limited` for the
// rate-limited ones.
struct QueryLogs {
  base::Logf logf;
  base::Logf limited;
};

// Answers the proxy for `url` (nullopt: direct), or the system's error
// (carrying its code). Runs on the calling thread and may block for long;
// an answer that arrives after ctx ended is dropped with a log line and
// ctx's error.
using SystemQueryFunc = std::function<base::Result<std::optional<net::url::Url>>(
    const base::Context& ctx, const std::string& url, const QueryLogs& logs, base::Clock& clock)>;

// The system's discovery: WinHTTP on Windows, null elsewhere.
SystemQueryFunc SystemQuery();

}  // namespace orvane::ovhttpproxy
