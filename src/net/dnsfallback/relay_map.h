// The relay map: regions of relay servers, each with fixed addresses.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace orvane::dnsfallback {

struct RelayNode {
  std::string Name;
  int RegionID = 0;
  std::string HostName;
  std::string IPv4;  // may be empty
  std::string IPv6;  // may be empty
};

struct RelayRegion {
  int RegionID = 0;
  std::string RegionCode;
  std::string RegionName;
  std::vector<RelayNode> Nodes;
};

struct RelayMap {
  std::map<int, RelayRegion> Regions;
};

// The map compiled into the program (JSON).
std::string_view BuiltinRelayMapJSON();

// Parses a relay map's JSON text. Members beyond those above are ignored.
[[nodiscard]] base::Result<RelayMap> ParseRelayMap(std::string_view json);

}  // namespace orvane::dnsfallback
