// Addresses of the vendor's control server.
#pragma once

#include <string_view>

namespace orvane::ipn {

// The control server used when the preferences name none.
inline constexpr std::string_view kDefaultControlURL = "https://controlplane.orvane.com";
// An older address of the same service; still the home of the admin pages.
inline constexpr std::string_view kLegacyLoginURL = "https://login.orvane.com";

}  // namespace orvane::ipn
