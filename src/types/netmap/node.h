// A device of the network: a peer, this device (the self node), or the node
// of a file target. Only the members the tray program reads are kept.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "types/jsoncodec/type.h"
#include "types/key/node_public.h"
#include "types/netip/prefix.h"
#include "types/netip/prefix_list.h"
#include "types/netmap/ids.h"

namespace orvane::netmap {

// The host details the program reads; a node without them reads as empty.
struct Hostinfo {
  static constexpr std::string_view kGoTypeName = "tailcfg.Hostinfo";

  std::string Hostname;     // "Hostname", left out when empty
  bool ShareeNode = false;  // "ShareeNode", left out when false: shared in from another network
  std::string OS;           // "OS", left out when empty: the operating system's name (the device finder shows it)

  bool operator==(const Hostinfo&) const = default;
};

struct Node {
  static constexpr std::string_view kGoTypeName = "tailcfg.Node";

  NodeID ID{};                               // "ID"
  StableNodeID StableID;                     // "StableID"
  std::string Name;                          // "Name": fully qualified name
  UserID User{};                             // "User": owner
  key::NodePublic Key;                       // "Key"
  netip::PrefixList Addresses;               // "Addresses": first one is shown
  netip::PrefixList AllowedIPs;              // "AllowedIPs"
  netmap::Hostinfo Hostinfo;                 // "Hostinfo"
  std::optional<bool> Online;                // "Online": absent/null = not online
  std::optional<base::Time> LastSeen;        // "LastSeen": absent = never seen
  std::vector<std::string> Capabilities;     // "Capabilities", left out when empty
  std::string ComputedName;                  // "ComputedName", left out when empty
  std::string ComputedNameWithHost;          // "ComputedNameWithHost", left out when empty

  bool IsOnline() const { return Online.value_or(false); }
  // Offers both default routes (0.0.0.0/0 and ::/0) in AllowedIPs.
  bool IsExitNode() const;

  bool operator==(const Node&) const = default;
};

}  // namespace orvane::netmap

namespace orvane::jsoncodec {
template <>
struct TypeFor<netip::PrefixList> : ListTypeFor<netip::PrefixList> {};
template <>
struct TypeFor<netmap::Hostinfo> {
  static const Type& Get();
};
template <>
struct TypeFor<netmap::Node> {
  static const Type& Get();
};
}  // namespace orvane::jsoncodec
