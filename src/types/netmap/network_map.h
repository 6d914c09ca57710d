// The daemon's picture of the private network (member "NetMap" of a
// notification). Immutable once handed over: holders share it as
// std::shared_ptr<const NetworkMap> and replace it wholesale, so a reader
// that kept weak_from_this() of the map it last read knows, by identity,
// whether it is reading the same map again.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "types/jsoncodec/type.h"
#include "types/netip/prefix.h"
#include "types/netmap/ids.h"
#include "types/netmap/node.h"
#include "types/netmap/user_profile.h"

namespace orvane::netmap {

// The capability of a self node that belongs to an administrator.
inline constexpr std::string_view kCapabilityAdmin = "https://orvane.com/cap/is-admin";

struct NetworkMap : std::enable_shared_from_this<NetworkMap> {
  static constexpr std::string_view kGoTypeName = "netmap.NetworkMap";

  NetworkMap() = default;  // not an aggregate: the base's constructor is not public

  std::optional<Node> SelfNode;                    // "SelfNode": this device, or null
  base::Time Expiry;                               // "Expiry": zero = never
  std::vector<netip::Prefix> Addresses;            // "Addresses": empty = not yet usable
  std::vector<std::optional<Node>> Peers;          // "Peers": a null entry is an absent peer
  UserID User{};                                   // "User": the logged-in user
  std::map<UserID, UserProfile> UserProfiles;      // "UserProfiles": keys are decimal texts

  // The self node carries the administrator capability.
  bool SelfIsAdmin() const;

  // Field by field: the shared-from-this base has no equality of its own.
  bool operator==(const NetworkMap& o) const {
    return SelfNode == o.SelfNode && Expiry == o.Expiry && Addresses == o.Addresses && Peers == o.Peers &&
           User == o.User && UserProfiles == o.UserProfiles;
  }
};

}  // namespace orvane::netmap

namespace orvane::jsoncodec {
// Members written in the order above.
template <>
struct TypeFor<netmap::NetworkMap> {
  static const Type& Get();
};
}  // namespace orvane::jsoncodec
