// Identifiers of the network map.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::netmap {

// A node's number in the network (JSON number).
enum class NodeID : int64_t {};
// A node's stable identity (JSON string); what the preferences store as the
// exit node.
using StableNodeID = std::string;
// A user's number (JSON number; as a member name, its decimal digits).
enum class UserID : int64_t {};

constexpr std::string_view FormatTypeName(const NodeID*) { return "tailcfg.NodeID"; }
constexpr std::string_view FormatTypeName(const UserID*) { return "tailcfg.UserID"; }

}  // namespace orvane::netmap
