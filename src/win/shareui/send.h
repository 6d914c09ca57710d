// Sending one file to a peer's file API: HTTP PUT of its bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"

namespace orvane::shareui {

// Most of a failed upload's answer that is read for the error text.
inline constexpr size_t kMaxErrorBody = 1 << 20;

// The upload URL: `peer_api_url` + "/v0/put/" + the file-name part of
// `path` escaped as one URL path segment.
std::string putURL(std::string_view peer_api_url, std::string_view path);

// Sends the file at `path` (relative paths are taken from the working
// directory) to the peer, reporting every read of it to `progress` (which
// may be null). Success only on status 200; any other status is the error
// "<status>\n<body>". Only `ctx` ends the transfer. Any thread.
[[nodiscard]] base::Error send(const base::Context& ctx, std::string_view path, std::string_view peer_api_url,
                               const std::function<void(int64_t)>& progress);

}  // namespace orvane::shareui
