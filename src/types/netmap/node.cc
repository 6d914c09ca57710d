/*
 * Decides whether a node offers both default routes, and gives the JSON codec its record
 * descriptions of Hostinfo and Node, each built once as a constant table; members marked
 * kOmitEmpty are left out when empty, and the others are always written.
 */
#include "types/netmap/node.h"

#include <algorithm>

#include "types/jsoncodec/record.h"

namespace orvane::netmap {

bool Node::IsExitNode() const {
  // Called for every peer of every new map: only a /0 is compared in full.
  static const netip::Prefix kAll4 = netip::AllIPv4(), kAll6 = netip::AllIPv6();
  bool has4 = false, has6 = false;
  for (const netip::Prefix& p : AllowedIPs) {
    if (p.bits() != 0) continue;
    has4 = has4 || p == kAll4;
    has6 = has6 || p == kAll6;
  }
  return has4 && has6;
}

}  // namespace orvane::netmap

namespace orvane::jsoncodec {

const Type& TypeFor<netmap::Hostinfo>::Get() {
  using netmap::Hostinfo;
  static constexpr Field kFields[] = {
      Member<&Hostinfo::Hostname>("Hostname", kOmitEmpty),
      Member<&Hostinfo::ShareeNode>("ShareeNode", kOmitEmpty),
      Member<&Hostinfo::OS>("OS", kOmitEmpty),
  };
  static constexpr Type kType = RecordType<Hostinfo>(Hostinfo::kGoTypeName, kFields);
  return kType;
}

const Type& TypeFor<netmap::Node>::Get() {
  using netmap::Node;
  static constexpr Field kFields[] = {
      Member<&Node::ID>("ID"),
      Member<&Node::StableID>("StableID"),
      Member<&Node::Name>("Name"),
      Member<&Node::User>("User"),
      Member<&Node::Key>("Key"),
      Member<&Node::Addresses>("Addresses"),
      Member<&Node::AllowedIPs>("AllowedIPs"),
      Member<&Node::Hostinfo>("Hostinfo"),
      Member<&Node::Online>("Online", kOmitEmpty),
      Member<&Node::LastSeen>("LastSeen", kOmitEmpty),
      Member<&Node::Capabilities>("Capabilities", kOmitEmpty),
      Member<&Node::ComputedName>("ComputedName", kOmitEmpty),
      Member<&Node::ComputedNameWithHost>("ComputedNameWithHost", kOmitEmpty),
  };
  static constexpr Type kType = RecordType<Node>(Node::kGoTypeName, kFields);
  return kType;
}

}  // namespace orvane::jsoncodec
