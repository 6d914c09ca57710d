/*
 * Builds a large, repeatable notification as one JSON string by hand-written formatting.
 * MakeNotifyJson writes the fixed members, then asks the helpers for each part: Prefs is constant,
 * while Node and DerpMap draw from one Rng that MakeNotifyJson seeds from the peer count. Every
 * node, the relay map and the key strings take their varying values from that one generator, so
 * the draws follow the order in which parts are appended. Addresses, routes, tags, sharing and
 * online flags come from the node's id alone, not from the generator.
 */
#include "fixture.h"

#include <cstdint>

#include "base/format.h"

namespace orvane::fixture {
namespace {

// A small deterministic generator so fixtures are reproducible.
class Rng {
 public:
  // The xorshift state must not be zero, since a zero state stays zero on every step.
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
  }
  // Maps a draw to 0..n-1 by remainder, so n must be positive.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  std::string Hex(int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s;
    // Each digit uses the low four bits of one fresh draw, so Hex(64) advances the generator 64
    // times.
    for (int i = 0; i < digits; ++i) s.push_back(kDigits[Next() & 15]);
    return s;
  }

 private:
  uint64_t s_;
};

constexpr const char* kOs[] = {"windows", "linux", "macOS", "iOS", "android"};
constexpr const char* kWords[] = {"alpha", "bravo", "cedar", "delta", "ember", "fjord", "grove", "harbor"};

// Node ids are unique per fixture: the self node is 1 and peers are 2 and up. `user` becomes the
// node's User, and `self` only adds the capability list.
std::string Node(Rng& r, int id, int user, bool self) {
  // Two words from the generator plus the id, so hosts stay distinct even when the words repeat.
  std::string host = base::Sprintf("%s-%s-%d", kWords[r.Below(8)], kWords[r.Below(8)], id);
  // Ids 7, 57, 107 … are exit nodes and also allow the default routes.
  bool exit = id % 50 == 7;
  std::string allowed = base::Sprintf(R"("100.%d.%d.%d/32","fd00:6f72:766e::%x/128")", 64 + id / 65536 % 64,
                                      id / 256 % 256, id % 256, id);
  if (exit) allowed += R"(,"0.0.0.0/0","::/0")";
  if (id % 17 == 3) allowed += R"(,"192.168.)" + std::to_string(id % 256) + R"(.0/24")";
  // The Sharer is the next user id for ids 5, 102, 199 … and 0 otherwise. ShareeNode below uses
  // the same test.
  std::string s = base::Sprintf(
      R"({"ID":%d,"StableID":"n%sORVID","Name":"%s.example-corp.orvnet.","User":%d,)"
      R"("Sharer":%d,"Key":"nodekey:%s","KeyExpiry":"2024-11-%02dT10:%02d:00Z",)"
      R"("Machine":"mkey:%s",)"
      R"("Addresses":["100.%d.%d.%d/32","fd00:6f72:766e::%x/128"],"AllowedIPs":[%s],)"
      R"("Endpoints":["203.0.113.%d:41641","198.51.100.%d:%d","10.%d.%d.%d:41641"],)"
      R"("DERP":"127.3.3.40:%d",)",
      id, r.Hex(10), host, user, id % 97 == 5 ? user + 1 : 0, r.Hex(64), 1 + r.Below(28), r.Below(60), r.Hex(64),
      64 + id / 65536 % 64, id / 256 % 256, id % 256, id, allowed, r.Below(256), r.Below(256),
      1024 + r.Below(60000), r.Below(256), r.Below(256), r.Below(256), 1 + r.Below(20));
  const char* os = kOs[r.Below(5)];
  s += base::Sprintf(
      R"("Hostinfo":{"IPNVersion":"1.%d.%d-t%s-g%s","FrontendLogID":"%s","BackendLogID":"%s",)"
      R"("OS":"%s","OSVersion":"%d.%d.%d","Desktop":%v,"Hostname":"%s","ShareeNode":%v,)"
      R"("Services":[{"Proto":"peerapi4","Port":%d},{"Proto":"peerapi6","Port":%d}],)"
      R"("NetInfo":{"MappingVariesByDestIP":%v,"HairPinning":false,"WorkingIPv6":%v,"WorkingUDP":true,)"
      R"("UPnP":false,"PMP":false,"PCP":false,"PreferredDERP":%d}},)",
      40 + r.Below(30), r.Below(10), r.Hex(8), r.Hex(8), r.Hex(64), r.Hex(64), os, 10 + r.Below(5), r.Below(10),
      r.Below(20000), r.Below(2) == 1, host, id % 97 == 5, 40000 + r.Below(20000), 40000 + r.Below(20000),
      r.Below(2) == 1, r.Below(2) == 1, 1 + r.Below(20));
  // The custom delimiter j is needed because the text contains `)"`, which would end a plain raw
  // string early.
  s += base::Sprintf(
      R"("Tags":%s,"PrimaryRoutes":%s,"LastSeen":"2024-10-0%dT12:%02d:%02dZ",)"
      R"("Online":%s,"MachineAuthorized":true,"Capabilities":%s,)"
      R"j("ComputedName":"%s","ComputedNameWithHost":"%s (%s)"})j",
      id % 11 == 0 ? R"(["tag:server","tag:prod"])" : "null",
      id % 17 == 3 ? R"(["192.168.)" + std::to_string(id % 256) + R"(.0/24"])" : std::string("null"),
      1 + r.Below(9), r.Below(60), r.Below(60), id % 5 == 0 ? "null" : (id % 3 ? "true" : "false"),
      self ? R"(["https://orvane.com/cap/is-admin","https://orvane.com/cap/file-sharing","https://orvane.com/cap/ssh"])"
           : "null",
      host, host, host);
  return s;
}

// Uses no generator, so it is the same for every peer count.
std::string Prefs() {
  return R"({"ControlURL":"https://controlplane.orvane.com","RouteAll":true,"AllowSingleHosts":true,)"
         R"("ExitNodeID":"","ExitNodeIP":"","ExitNodeAllowLANAccess":false,"CorpDNS":true,"RunSSH":false,)"
         R"("WantRunning":true,"LoggedOut":false,"ShieldsUp":false,"AdvertiseTags":null,"Hostname":"",)"
         R"("NotepadURLs":false,"AdvertiseRoutes":null,"NoSNAT":false,"NetfilterMode":2,)"
         R"("Config":{"PrivateMachineKey":"privkey:0000000000000000000000000000000000000000000000000000000000000000",)"
         R"("PrivateNodeKey":"privkey:0000000000000000000000000000000000000000000000000000000000000000",)"
         R"("OldPrivateNodeKey":"privkey:0000000000000000000000000000000000000000000000000000000000000000",)"
         R"("Provider":"","LoginName":"admin@example.com"}})";
}

std::string DerpMap(Rng& r) {
  std::string s = R"({"Regions":{)";
  // Twenty regions, each with two nodes; only the second node names a STUN port. The comma goes
  // before every region but the first.
  for (int i = 1; i <= 20; ++i) {
    if (i > 1) s += ",";
    s += base::Sprintf(
        R"("%d":{"RegionID":%d,"RegionCode":"r%d","RegionName":"Region %d","Nodes":[)"
        R"({"Name":"%da","RegionID":%d,"HostName":"derp%d.orvane.com","IPv4":"192.0.2.%d","IPv6":"2001:db8:%x::1"},)"
        R"({"Name":"%db","RegionID":%d,"HostName":"derp%db.orvane.com","IPv4":"192.0.2.%d","IPv6":"2001:db8:%x::2","STUNPort":3478}]})",
        i, i, i, i, i, i, i, r.Below(256), i, i, i, i, r.Below(256), i);
  }
  return s + R"(},"OmitDefaultRegions":false})";
}

// Grows by one rule per hundred peers. For example, 0 peers give 20 rules and 10000 peers give
// 120. Source prefixes cycle through 100.64–100.127, and the port ranges are 1+i to 1024+i.
std::string PacketFilter(int peers) {
  std::string s = "[";
  int rules = 20 + peers / 100;
  for (int i = 0; i < rules; ++i) {
    if (i) s += ",";
    s += base::Sprintf(
        R"({"SrcIPs":["100.%d.0.0/16","fd00:6f72:766e:ab12::/64"],"SrcBits":null,)"
        R"("DstPorts":[{"IP":"100.64.%d.%d","Bits":null,"Ports":{"First":%d,"Last":%d}},)"
        R"({"IP":"*","Bits":null,"Ports":{"First":0,"Last":65535}}],"IPProto":[6,17,1,58]})",
        64 + i % 64, i / 256 % 256, i % 256, 1 + i, 1024 + i);
  }
  return s + "]";
}

}  // namespace

std::string MakeNotifyJson(int peers) {
  // The seed depends on `peers`, so each size gets its own node values.
  Rng r(0x6f7276616e65ULL + static_cast<uint64_t>(peers));
  // About one user per twenty peers, and at least one. For example, 10000 peers give 501 users and
  // 0 peers give 1.
  const int users = peers / 20 + 1;
  std::string s;
  // Reserves 1400 bytes per peer plus 16 KiB, which is 14,016,384 bytes for 10000 peers, so
  // appending rarely reallocates.
  s.reserve(static_cast<size_t>(peers) * 1400 + 16384);
  s += R"({"Version":"1.62.0-t0123456789-gabcdef012","ErrMessage":null,"LoginFinished":null,"State":6,"Prefs":)";
  s += Prefs();
  s += R"(,"NetMap":{"SelfNode":)";
  // The self node is generated first, before the peers. The members appended after it close into
  // the NetMap object rather than into the node.
  s += Node(r, 1, 1000, true);
  s += base::Sprintf(
      R"(,"NodeKey":"nodekey:%s","Expiry":"2025-04-01T00:00:00Z","Name":"alpha-bravo-1.example-corp.orvnet.",)"
      R"("Addresses":["100.64.0.1/32","fd00:6f72:766e::1/128"],"MachineStatus":1,"MachineKey":"mkey:%s","Peers":[)",
      r.Hex(64), r.Hex(64));
  for (int i = 0; i < peers; ++i) {
    if (i) s += ",";
    // Peers get ids 2..peers+1 and are dealt round-robin to users 1000..1000+users-1.
    s += Node(r, i + 2, 1000 + i % users, false);
  }
  s += R"(],"DNS":{"Resolvers":[{"Addr":"https://dns.example.net/dns-query"}],"Domains":["example-corp.orvnet"],)"
       R"("Routes":{"corp.example.com.":[{"Addr":"10.0.0.53"}]},"Proxied":true},)";
  s += R"("Hostinfo":{"OS":"windows","Hostname":"alpha-bravo-1"},"PacketFilter":)";
  s += PacketFilter(peers);
  s += R"(,"SSHPolicy":{"rules":[]},"CollectServices":true,"DERPMap":)";
  s += DerpMap(r);
  s += R"(,"Debug":null,"ControlHealth":null,"TKAEnabled":false,"Domain":"example-corp.orvnet","User":1000,"UserProfiles":{)";
  // Emits one profile per user id that the nodes refer to, keyed by the id as a string.
  for (int u = 0; u < users; ++u) {
    if (u) s += ",";
    s += base::Sprintf(
        R"("%d":{"ID":%d,"LoginName":"user%d@example.com","DisplayName":"User %d %s",)"
        R"("ProfilePicURL":"https://avatars.example.com/u/%d?s=96","Roles":[]})",
        1000 + u, 1000 + u, u, u, kWords[u % 8], 1000 + u);
  }
  s += R"(}},"Engine":null,"BrowseToURL":null,"BackendLogID":null})";
  // The trailing newline ends the notification, just as the stream writer puts a newline after
  // each one.
  s += "\n";
  return s;
}

}  // namespace orvane::fixture
