// The owner of devices and logins.
#pragma once

#include <string>

#include "types/jsoncodec/type.h"
#include "types/netmap/ids.h"

namespace orvane::netmap {

struct UserProfile {
  static constexpr std::string_view kGoTypeName = "tailcfg.UserProfile";

  UserID ID{};                // "ID"
  std::string LoginName;      // "LoginName", e.g. a mail-style login
  std::string DisplayName;    // "DisplayName"
  std::string ProfilePicURL;  // "ProfilePicURL", may be empty
  // "Roles" is always written as [] and ignored when read.

  bool operator==(const UserProfile&) const = default;
};

}  // namespace orvane::netmap

namespace orvane::jsoncodec {
template <>
struct TypeFor<netmap::UserProfile> {
  static const Type& Get();
};
}  // namespace orvane::jsoncodec
