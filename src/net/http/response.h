// An HTTP response with its body stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/http/body.h"
#include "net/http/header.h"

namespace orvane::net::http {

// How much of a response head (status line and header fields, each interim
// reply's separately) and of a chunked body's trailer section a client
// reads before it gives up: both are held in memory while they are parsed.
inline constexpr size_t kDefaultMaxResponseHeaderBytes = 1 << 20;
// Interim (1xx) replies allowed before the final response.
inline constexpr int kMaxInterimResponses = 5;

struct Response {
  int status_code = 0;
  // Code and reason, "200 OK" (Go's Response.Status).
  std::string status;
  std::string proto = "HTTP/1.1";
  Header header;
  // Declared length, or -1 when unknown (chunked or close-delimited).
  int64_t content_length = -1;
  // Never null (an empty body for HEAD, 1xx, 204, 304). Destroying the
  // response closes it.
  std::unique_ptr<Body> body;
  // The URL that produced this response (the last one after redirects).
  std::string url;
};

// The standard reason phrase of a code ("Not Found"), or "" when unknown.
std::string_view StatusText(int code);

}  // namespace orvane::net::http
