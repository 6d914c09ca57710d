// One connection attempt, with the busy-pipe retry (platform code).
#pragma once

#include <string>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "net/conn/conn.h"

namespace orvane::safesocket {

// Opens `path` once. A busy endpoint is retried every kRetryBusyPipe until
// kBusyPipeLimit has passed on `clock` ("i/o timeout", kind kTimeout); any
// other failure returns at once with the OS error, naming the path.
[[nodiscard]] base::Result<net::ConnPtr> ConnectOnce(const base::Context& ctx, const std::string& path,
                                                     base::Clock& clock);

}  // namespace orvane::safesocket
