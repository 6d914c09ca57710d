/*
 * Answers whether the self node holds the administrator capability, and describes NetworkMap to
 * the JSON codec as a record of six members, built once as a constant table.
 */
#include "types/netmap/network_map.h"

#include <algorithm>

#include "types/jsoncodec/record.h"

namespace orvane::netmap {

bool NetworkMap::SelfIsAdmin() const {
  // A map without a self node never counts as an administrator, whatever its other members hold.
  if (!SelfNode) return false;
  const auto& caps = SelfNode->Capabilities;
  return std::find(caps.begin(), caps.end(), kCapabilityAdmin) != caps.end();
}

}  // namespace orvane::netmap

namespace orvane::jsoncodec {

const Type& TypeFor<netmap::NetworkMap>::Get() {
  using netmap::NetworkMap;
  static constexpr Field kFields[] = {
      Member<&NetworkMap::SelfNode>("SelfNode"),
      Member<&NetworkMap::Expiry>("Expiry"),
      Member<&NetworkMap::Addresses>("Addresses"),
      Member<&NetworkMap::Peers>("Peers"),
      Member<&NetworkMap::User>("User"),
      Member<&NetworkMap::UserProfiles>("UserProfiles"),
  };
  static constexpr Type kType = RecordType<NetworkMap>(NetworkMap::kGoTypeName, kFields);
  return kType;
}

}  // namespace orvane::jsoncodec
