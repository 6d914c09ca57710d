// Writes an HTTP/1.1 request (head and body) to a connection. Internal to
// net/http.
#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"
#include "net/conn/conn.h"
#include "net/http/request.h"
#include "net/url/url.h"

namespace orvane::net::http::internal {

struct WriteOptions {
  // Request target in absolute form (for a proxy) instead of origin form.
  bool absolute_form = false;
  std::string user_agent;
  bool close = false;
  // Extra fields written last (Proxy-Authorization for a plain proxy).
  Header extra;
};

// Writes the head, then the body (chunked when its length is unknown),
// calling request.progress for each piece read. A body that is a byte
// string of at most 16 KiB goes out in one write with the head; any other
// body is streamed: the head is written at once and each piece as soon as
// the reader returns it, so a slow reader's bytes reach the server as they
// come. Nothing is written when the target's host fails url::CheckHost
// ("http: invalid Host header") or a field name is not a token
// ("net/http: invalid header field name %q"). Errors from the body reader
// are returned as they are; a body of the wrong length gives
// "http: ContentLength=%d with Body length %d".
[[nodiscard]] base::Error WriteRequest(const base::Context& ctx, Conn& conn, Request& request,
                                       const url::Url& target, const WriteOptions& options);

// The head of a CONNECT request for the target's "host:port", with the same
// host and field-name checks as WriteRequest.
[[nodiscard]] base::Result<std::string> ConnectRequestHead(const url::Url& target, const Header& header);

// The error for a field name that is not a token, or none.
[[nodiscard]] base::Error CheckFieldNames(const Header& header);

}  // namespace orvane::net::http::internal
