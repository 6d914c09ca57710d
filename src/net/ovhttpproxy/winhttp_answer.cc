#include "net/ovhttpproxy/winhttp_answer.h"

#include <string>

namespace orvane::ovhttpproxy {

base::Result<std::optional<net::url::Url>> ParseWinHTTPProxy(std::string_view text) {
  if (text.empty()) return std::optional<net::url::Url>();
  std::string first(text.substr(0, text.find(';')));
  if (!first.starts_with("https://")) first.insert(0, "http://");
  auto u = net::url::Parse(first);
  if (!u) return base::Fail(u.error());
  return std::optional<net::url::Url>(std::move(*u));
}

}  // namespace orvane::ovhttpproxy
