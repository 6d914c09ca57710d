// The built-in relay map: the relay servers that answer bootstrap DNS
// queries, by fixed address so that reaching them needs no DNS. These names
// and addresses are settings of the deployment: replace them with the
// vendor's relay servers (the documentation ranges below answer nothing).
#include "net/dnsfallback/relay_map.h"

namespace orvane::dnsfallback {

// Returns a view of a raw string literal, which has static storage duration, so the view stays
// valid for the whole run and needs no copy. Callers pass it to ParseRelayMap to get a RelayMap.
// The text follows the shape ParseRelayMap reads: a top-level object with a "Regions" object whose
// members are region objects. Each region has RegionID, RegionCode, RegionName and a Nodes array
// of node objects carrying Name, RegionID, HostName, IPv4 and IPv6.
std::string_view BuiltinRelayMapJSON() {
  // There are twelve regions, keyed "1" to "12", with 24 nodes in all: regions 1, 2, 4, 8, 9 and
  // 12 have three nodes and the others have one. ParseRelayMap keys each region by its RegionID
  // member rather than by its JSON key, so the two must agree when editing; a repeated RegionID
  // makes the later region replace the earlier one. Each node repeats its region's RegionID, and
  // every node here sets both address strings. The raw-literal delimiter lets the quotes stand
  // unescaped, so the text must not contain the delimiter's closing sequence. A syntax error here
  // makes ParseRelayMap fail with the parser's message rather than yield a partial map.
  return R"JSON({
 "Regions": {
  "1": {
   "RegionID": 1,
   "RegionCode": "r1",
   "RegionName": "r1",
   "Nodes": [
    {
     "Name": "1a",
     "RegionID": 1,
     "HostName": "relay1a.orvane.io",
     "IPv4": "192.0.2.1",
     "IPv6": "2001:db8:1::1"
    },
    {
     "Name": "1b",
     "RegionID": 1,
     "HostName": "relay1b.orvane.io",
     "IPv4": "192.0.2.2",
     "IPv6": "2001:db8:1::2"
    },
    {
     "Name": "1c",
     "RegionID": 1,
     "HostName": "relay1c.orvane.io",
     "IPv4": "192.0.2.3",
     "IPv6": "2001:db8:1::3"
    }
   ]
  },
  "2": {
   "RegionID": 2,
   "RegionCode": "r2",
   "RegionName": "r2",
   "Nodes": [
    {
     "Name": "2a",
     "RegionID": 2,
     "HostName": "relay2a.orvane.io",
     "IPv4": "192.0.2.4",
     "IPv6": "2001:db8:2::1"
    },
    {
     "Name": "2b",
     "RegionID": 2,
     "HostName": "relay2b.orvane.io",
     "IPv4": "192.0.2.5",
     "IPv6": "2001:db8:2::2"
    },
    {
     "Name": "2c",
     "RegionID": 2,
     "HostName": "relay2c.orvane.io",
     "IPv4": "192.0.2.6",
     "IPv6": "2001:db8:2::3"
    }
   ]
  },
  "3": {
   "RegionID": 3,
   "RegionCode": "r3",
   "RegionName": "r3",
   "Nodes": [
    {
     "Name": "3a",
     "RegionID": 3,
     "HostName": "relay3a.orvane.io",
     "IPv4": "192.0.2.7",
     "IPv6": "2001:db8:3::1"
    }
   ]
  },
  "4": {
   "RegionID": 4,
   "RegionCode": "r4",
   "RegionName": "r4",
   "Nodes": [
    {
     "Name": "4a",
     "RegionID": 4,
     "HostName": "relay4a.orvane.io",
     "IPv4": "192.0.2.8",
     "IPv6": "2001:db8:4::1"
    },
    {
     "Name": "4b",
     "RegionID": 4,
     "HostName": "relay4b.orvane.io",
     "IPv4": "192.0.2.9",
     "IPv6": "2001:db8:4::2"
    },
    {
     "Name": "4c",
     "RegionID": 4,
     "HostName": "relay4c.orvane.io",
     "IPv4": "192.0.2.10",
     "IPv6": "2001:db8:4::3"
    }
   ]
  },
  "5": {
   "RegionID": 5,
   "RegionCode": "r5",
   "RegionName": "r5",
   "Nodes": [
    {
     "Name": "5a",
     "RegionID": 5,
     "HostName": "relay5a.orvane.io",
     "IPv4": "192.0.2.11",
     "IPv6": "2001:db8:5::1"
    }
   ]
  },
  "6": {
   "RegionID": 6,
   "RegionCode": "r6",
   "RegionName": "r6",
   "Nodes": [
    {
     "Name": "6a",
     "RegionID": 6,
     "HostName": "relay6a.orvane.io",
     "IPv4": "192.0.2.12",
     "IPv6": "2001:db8:6::1"
    }
   ]
  },
  "7": {
   "RegionID": 7,
   "RegionCode": "r7",
   "RegionName": "r7",
   "Nodes": [
    {
     "Name": "7a",
     "RegionID": 7,
     "HostName": "relay7a.orvane.io",
     "IPv4": "192.0.2.13",
     "IPv6": "2001:db8:7::1"
    }
   ]
  },
  "8": {
   "RegionID": 8,
   "RegionCode": "r8",
   "RegionName": "r8",
   "Nodes": [
    {
     "Name": "8a",
     "RegionID": 8,
     "HostName": "relay8a.orvane.io",
     "IPv4": "192.0.2.14",
     "IPv6": "2001:db8:8::1"
    },
    {
     "Name": "8b",
     "RegionID": 8,
     "HostName": "relay8b.orvane.io",
     "IPv4": "192.0.2.15",
     "IPv6": "2001:db8:8::2"
    },
    {
     "Name": "8c",
     "RegionID": 8,
     "HostName": "relay8c.orvane.io",
     "IPv4": "192.0.2.16",
     "IPv6": "2001:db8:8::3"
    }
   ]
  },
  "9": {
   "RegionID": 9,
   "RegionCode": "r9",
   "RegionName": "r9",
   "Nodes": [
    {
     "Name": "9a",
     "RegionID": 9,
     "HostName": "relay9a.orvane.io",
     "IPv4": "192.0.2.17",
     "IPv6": "2001:db8:9::1"
    },
    {
     "Name": "9b",
     "RegionID": 9,
     "HostName": "relay9b.orvane.io",
     "IPv4": "192.0.2.18",
     "IPv6": "2001:db8:9::2"
    },
    {
     "Name": "9c",
     "RegionID": 9,
     "HostName": "relay9c.orvane.io",
     "IPv4": "192.0.2.19",
     "IPv6": "2001:db8:9::3"
    }
   ]
  },
  "10": {
   "RegionID": 10,
   "RegionCode": "r10",
   "RegionName": "r10",
   "Nodes": [
    {
     "Name": "10a",
     "RegionID": 10,
     "HostName": "relay10a.orvane.io",
     "IPv4": "192.0.2.20",
     "IPv6": "2001:db8:a::1"
    }
   ]
  },
  "11": {
   "RegionID": 11,
   "RegionCode": "r11",
   "RegionName": "r11",
   "Nodes": [
    {
     "Name": "11a",
     "RegionID": 11,
     "HostName": "relay11a.orvane.io",
     "IPv4": "192.0.2.21",
     "IPv6": "2001:db8:b::1"
    }
   ]
  },
  "12": {
   "RegionID": 12,
   "RegionCode": "r12",
   "RegionName": "r12",
   "Nodes": [
    {
     "Name": "12a",
     "RegionID": 12,
     "HostName": "relay12a.orvane.io",
     "IPv4": "192.0.2.22",
     "IPv6": "2001:db8:c::1"
    },
    {
     "Name": "12b",
     "RegionID": 12,
     "HostName": "relay12b.orvane.io",
     "IPv4": "192.0.2.23",
     "IPv6": "2001:db8:c::2"
    },
    {
     "Name": "12c",
     "RegionID": 12,
     "HostName": "relay12c.orvane.io",
     "IPv4": "192.0.2.24",
     "IPv6": "2001:db8:c::3"
    }
   ]
  }
 }
})JSON";
}

}  // namespace orvane::dnsfallback
