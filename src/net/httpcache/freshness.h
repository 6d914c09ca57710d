// HTTP caching rules for a private cache: which responses may be stored,
// whether a stored one may be reused as it is, and how a 304 refreshes it.
// Pure functions of header fields and times. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/time.h"
#include "net/http/header.h"

namespace orvane::httpcache {

struct CacheControl {
  bool no_store = false;
  bool no_cache = false;
  bool must_revalidate = false;
  std::optional<int64_t> max_age;  // seconds; a malformed value counts as 0
};

// The directives of every "Cache-Control" field (and "Pragma: no-cache").
CacheControl ParseCacheControl(const net::http::Header& header);

// An IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"), the obsolete RFC 850 form
// ("Sunday, 06-Nov-94 08:49:37 GMT") or asctime form; nullopt otherwise.
std::optional<base::Time> ParseHttpDate(std::string_view text);
std::string FormatHttpDate(base::Time t);

enum class Reuse {
  kFresh,       // serve the stored response without asking the server
  kRevalidate,  // ask with its validators (or fetch anew without any)
};

// Whether a response with this status and header may be stored at all.
bool Storable(int status_code, const net::http::Header& header);

// The decision for a stored response received (by us) at `received`.
// Freshness lifetime: max-age, else Expires minus Date, else a tenth of the
// time since Last-Modified; "no-cache" always revalidates.
Reuse Decide(const net::http::Header& stored, base::Time received, base::Time now);

// The stored header refreshed by a 304's header: every field the 304 carries
// replaces the stored one of that name, except the framing fields.
net::http::Header Refresh(const net::http::Header& stored, const net::http::Header& not_modified);

}  // namespace orvane::httpcache
