// An outgoing HTTP/1.1 request.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "net/http/body.h"
#include "net/http/header.h"

namespace orvane::net::http {

struct Request {
  std::string method = "GET";
  // Absolute "http://" or "https://" URL.
  std::string url;
  // Sent as given. "Host", "Content-Length", "Transfer-Encoding" and
  // "Connection" are written by the client. A field set to the empty value
  // is not sent: Set("User-Agent", "") suppresses the client's user agent.
  Header header;
  // The body, or null for none.
  std::unique_ptr<Reader> body;
  // Length of `body`: -1 when unknown (sent chunked). With a known length the
  // body must produce exactly that many bytes, else the request fails.
  int64_t content_length = 0;
  // Makes a fresh copy of the body for a redirect that resends it (307, 308)
  // and for one retry on a stale kept-alive connection. Set by SetBody; null
  // for streamed bodies, which are then never resent.
  std::function<std::unique_ptr<Reader>()> get_body;
  // Called with the size of each chunk of the body as it is read for sending.
  std::function<void(int64_t)> progress;
  // Close the connection after this exchange instead of keeping it.
  bool close = false;

  Request() = default;
  Request(std::string method, std::string url) : method(std::move(method)), url(std::move(url)) {}

  // Sets a byte-string body with its length and get_body.
  void SetBody(std::string data);
  // Sets a streamed body of known length (or -1).
  void SetBody(std::unique_ptr<Reader> reader, int64_t length);
};

}  // namespace orvane::net::http
