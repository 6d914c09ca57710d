// An HTTP response cache for GET requests, kept in a directory: one file per
// response, named by the 32 lower-case hexadecimal digits of the MD5 digest
// of the request address, holding the response in HTTP message form. An
// in-memory layer of bounded size (least recently used out first) sits in
// front of the files.
//
// Reuse follows the response's caching headers as a private cache does:
// a fresh response (max-age, Expires, or a tenth of its Last-Modified age)
// is served without a request; a stale one, or one marked no-cache, is
// revalidated with If-None-Match / If-Modified-Since when it has validators,
// and a 304 refreshes its stored header; no-store is never stored and drops
// what was stored. Only 200 responses are stored.
//
// A stored file that is truncated, corrupt or not an HTTP message is treated
// as absent (and replaced by the next stored response). Files are written
// under a temporary name and renamed into place, so a failed write leaves
// no partial file under the final name. A failure to store is logged and
// does not fail the request.
//
// Thread-safe: many Get calls may run at once.
#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/format.h"
#include "net/http/client.h"
#include "net/http/header.h"
#include "net/httpcache/stored_response.h"

namespace orvane::httpcache {

inline constexpr size_t kDefaultMemoryLimit = 10 * 1024 * 1024;
// Responses (bodies) larger than this fail: the cache holds small pictures.
inline constexpr size_t kDefaultMaxBody = 8 * 1024 * 1024;
// The field marking a response served from the cache (value "1").
inline constexpr std::string_view kFromCacheField = "X-From-Cache";

struct Options {
  // UTF-8; created with its parents when a response is first stored. Empty:
  // the memory layer only.
  std::string dir;
  size_t memory_limit = kDefaultMemoryLimit;
  size_t max_body = kDefaultMaxBody;
  base::Clock* clock = nullptr;  // null: the real clock
  base::Logf logf;               // null: nothing is logged
};

struct Response {
  int status_code = 0;
  std::string status;
  net::http::Header header;
  std::string body;
  bool from_cache = false;  // served from the store (fresh, or after a 304)
};

class Cache {
 public:
  explicit Cache(Options options);
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // GETs `url` through `client` unless a stored response may be reused.
  // Errors: the client's transport errors; a body over max_body.
  [[nodiscard]] base::Result<Response> Get(const base::Context& ctx, net::http::Client& client, const std::string& url);

  // The file that holds the response for `url`.
  std::string PathFor(std::string_view url) const;
  // Bytes held by the in-memory layer now.
  size_t MemoryBytes();

 private:
  std::shared_ptr<const StoredResponse> Lookup(const std::string& key);
  void Store(const std::string& key, std::shared_ptr<const StoredResponse> r);
  void Forget(const std::string& key);
  void Remember(const std::string& key, std::shared_ptr<const StoredResponse> r);  // under mu_
  [[nodiscard]] base::Error WriteFile(const std::string& key, const StoredResponse& r);
  template <typename... Args>
  void Log(std::string_view format, const Args&... args) {
    if (options_.logf) base::Log(options_.logf, format, args...);
  }

  Options options_;
  base::Clock* clock_;
  std::mutex mu_;
  size_t memory_bytes_ = 0;
  std::list<std::string> lru_;  // most recent first
  struct Entry {
    std::shared_ptr<const StoredResponse> response;
    std::list<std::string>::iterator pos;
  };
  std::map<std::string, Entry> memory_;
};

}  // namespace orvane::httpcache
