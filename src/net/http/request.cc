/*
 * Fills a Request's body, length and copy maker for the two kinds of body.
 */
#include "net/http/request.h"

namespace orvane::net::http {

void Request::SetBody(std::string data) {
  content_length = static_cast<int64_t>(data.size());
  auto shared = std::make_shared<const std::string>(std::move(data));
  body = StringReader(*shared);
  // Shares the string, so each call gives a fresh reader over it.
  get_body = [shared] { return StringReader(*shared); };
}

void Request::SetBody(std::unique_ptr<Reader> reader, int64_t length) {
  body = std::move(reader);
  content_length = length;
  get_body = nullptr;
}

}  // namespace orvane::net::http
