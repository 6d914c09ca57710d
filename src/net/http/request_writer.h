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

// Writes the head and streams the body (chunked when its length is
// unknown), calling request.progress for each piece read. Errors from the
// body reader are returned as they are; a body of the wrong length gives
// "http: ContentLength=%d with Body length %d".
[[nodiscard]] base::Error WriteRequest(const base::Context& ctx, Conn& conn, Request& request,
                                       const url::Url& target, const WriteOptions& options);

// The head of a CONNECT request for `authority` ("host:port").
std::string ConnectRequestHead(std::string_view authority, const Header& header);

}  // namespace orvane::net::http::internal
