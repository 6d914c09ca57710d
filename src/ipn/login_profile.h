// An account profile known to the daemon.
#pragma once

#include <string>

#include "types/jsoncodec/type.h"
#include "types/netmap/ids.h"
#include "types/netmap/user_profile.h"

namespace orvane::ipn {

using ProfileID = std::string;      // empty: no profile
using StateKey = std::string;
using WindowsUserID = std::string;

// Members in order: "ID", "Name", "Key", "UserProfile", "NodeID",
// "LocalUserID", "ControlURL".
struct LoginProfile {
  static constexpr std::string_view kGoTypeName = "ipn.LoginProfile";

  ProfileID ID;
  std::string Name;  // the account menu's title
  StateKey Key;
  netmap::UserProfile UserProfile;
  netmap::StableNodeID NodeID;
  WindowsUserID LocalUserID;
  std::string ControlURL;

  bool operator==(const LoginProfile&) const = default;
};

}  // namespace orvane::ipn

namespace orvane::jsoncodec {
template <>
struct TypeFor<ipn::LoginProfile> {
  static const Type& Get();
};
}  // namespace orvane::jsoncodec
