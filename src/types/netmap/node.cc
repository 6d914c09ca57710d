#include "types/netmap/node.h"

#include <algorithm>

#include "types/jsoncodec/record.h"

namespace orvane::netmap {

bool Node::IsExitNode() const {
  auto has = [this](const netip::Prefix& p) { return std::find(AllowedIPs.begin(), AllowedIPs.end(), p) != AllowedIPs.end(); };
  return has(netip::AllIPv4()) && has(netip::AllIPv6());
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
