// The proxy text of a WinHTTP discovery answer as a proxy URL.
#pragma once

#include <optional>
#include <string_view>

#include "base/error.h"
#include "net/url/url.h"

namespace orvane::ovhttpproxy {

// Error codes of WinHTTP discovery that change what happens next.
inline constexpr uint32_t kErrorInvalidParameter = 87;                 // ERROR_INVALID_PARAMETER
inline constexpr uint32_t kErrorWinHttpUnableToDownloadScript = 12167;  // ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT
inline constexpr uint32_t kErrorWinHttpAutodetectionFailed = 12180;     // ERROR_WINHTTP_AUTODETECTION_FAILED

// Empty text: no proxy. Otherwise only the first entry of a ";" list is
// used; it gets "http://" in front unless it begins with "https://", and the
// result is parsed as a URL (a parse failure is returned).
[[nodiscard]] base::Result<std::optional<net::url::Url>> ParseWinHTTPProxy(std::string_view text);

}  // namespace orvane::ovhttpproxy
