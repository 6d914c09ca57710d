// One cached response as it lies in its file: the HTTP message (status line,
// header lines, blank line, body) with a Content-Length that must match the
// body, and the time we received it in a field of our own. A file that does
// not parse exactly so is reported as corrupt, never half-trusted. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/time.h"
#include "net/http/header.h"

namespace orvane::httpcache {

// The field that carries the receipt time (Unix seconds) in stored files.
inline constexpr std::string_view kReceivedField = "X-Orvane-Cache-Received";

struct StoredResponse {
  int status_code = 0;
  std::string status;  // "200 OK"
  net::http::Header header;  // without framing fields and without kReceivedField
  std::string body;
  base::Time received;

  // Bytes counted against the in-memory layer's limit.
  size_t Footprint() const;
};

// A copy of `header` without the framing fields (lengths, transfer coding,
// connection options) and without kReceivedField.
net::http::Header StripFraming(const net::http::Header& header);

// The message form; framing fields are replaced by one Content-Length.
std::string Serialize(const StoredResponse& r);
// Errors (kInvalidArgument) name what is wrong.
[[nodiscard]] base::Result<StoredResponse> Parse(std::string_view bytes);

}  // namespace orvane::httpcache
