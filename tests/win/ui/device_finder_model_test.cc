// The device finder's rows and filter: which devices it lists, their order
// and column texts, and what a query keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "types/netip/prefix.h"
#include "win/ui/finder/device_finder_model.h"

namespace orvane::ui {
namespace {

using netmap::NodeID;
using netmap::UserID;
using std::chrono::hours;
using std::chrono::minutes;

// A fixed clock that every seenAgo is subtracted from, so the "Last seen" texts below come out the
// same on each run.
const base::Time kNow = base::Time::FromUnix(1'800'000'000);

// Dereferences the parse result unchecked; every literal in this file is a well-formed prefix.
netip::Prefix P(std::string_view text) { return *netip::ParsePrefix(text); }

// One peer's test data; field order matters because the brace lists in MakeMap leave off the
// trailing fields, giving an online, never-seen, not-shared node.
struct PeerSpec {
  int64_t id;
  int64_t user;
  std::string name;  // computed name; the DNS name is name + ".orvnet.example."
  std::string os;
  std::vector<std::string> addresses;
  bool online = true;
  // Left empty, the node gets no LastSeen at all, which the model treats differently from any age.
  std::optional<base::Duration> seenAgo;
  bool sharee = false;
};

// Gives the computed names and the hostname the same text, so whichever one the model reads, the
// name column is the same; Name keeps the trailing dot that dnsName is expected to drop.
netmap::Node MakeNode(const PeerSpec& s) {
  netmap::Node n;
  n.ID = NodeID{s.id};
  n.User = UserID{s.user};
  n.Name = s.name + ".orvnet.example.";
  n.ComputedName = s.name;
  n.ComputedNameWithHost = s.name;
  n.Hostinfo.Hostname = s.name;
  n.Hostinfo.OS = s.os;
  n.Hostinfo.ShareeNode = s.sharee;
  for (const auto& a : s.addresses) n.Addresses.push_back(P(a));
  n.Online = s.online;
  // For example, hours(3) puts LastSeen three hours before kNow, which ana-phone then shows as
  // "Last seen 3 hours ago".
  if (s.seenAgo) n.LastSeen = kNow.Add(-*s.seenAgo);
  return n;
}

// Ana (user 7) is this device's user; Bob (8) and "carol" (9) others.
netmap::NetworkMap MakeMap() {
  netmap::NetworkMap nm;
  nm.User = UserID{7};
  // The model needs these: the test at the no-addresses case clears them and nothing is listed.
  nm.Addresses = {P("100.64.0.1/32"), P("fd00:6f72:766e::1/128")};
  nm.UserProfiles[UserID{7}] = {UserID{7}, "ana@example.com", "Ana Lima", ""};
  nm.UserProfiles[UserID{8}] = {UserID{8}, "bob@example.com", "Bob Stone", ""};
  nm.UserProfiles[UserID{9}] = {UserID{9}, "carol@example.com", "carol", ""};
  nm.SelfNode = MakeNode({1, 7, "ana-desktop", "windows", {"100.64.0.1/32", "fd00:6f72:766e::1/128"}});
  // carol-pc (95 hours) is listed while too-old (97 hours) is not, so the age cutoff falls between
  // those two values.
  const PeerSpec peers[] = {
      {20, 8, "build-server", "linux", {"100.64.0.20/32", "fd00:6f72:766e::20/128"}},
      {3, 7, "ana-phone", "iOS", {"100.64.0.3/32"}, false, hours(3)},
      {2, 7, "ana-laptop", "macOS", {"100.64.0.2/32", "fd00:6f72:766e::2/128"}},
      {30, 9, "carol-pc", "windows", {"100.64.0.30/32"}, false, hours(95)},
      {21, 8, "bob-nas", "linux", {"100.64.0.21/32"}, false, minutes(1)},
      {40, 9, "too-old", "linux", {"100.64.0.40/32"}, false, hours(97)},
      {41, 9, "never-seen", "linux", {"100.64.0.41/32"}, false},
      {42, 8, "shared-in", "linux", {"100.64.0.42/32"}, true, std::nullopt, true},
      {43, 99, "no-profile", "linux", {"100.64.0.43/32"}},
  };
  for (const auto& p : peers) nm.Peers.push_back(MakeNode(p));
  // The count of six listed devices shows this empty slot adds no row.
  nm.Peers.push_back(std::nullopt);  // an absent peer
  return nm;
}

// Reads the device column, which carries the "(this device)" suffix for this device, unlike the
// plain name field.
std::vector<std::string> ShownDevices(const DeviceFinderModel& m) {
  std::vector<std::string> out;
  for (int i = 0; i < m.Shown(); ++i) out.emplace_back(m.ShownAt(i).device);
  return out;
}

// The order is this device, then the other devices of this map's user, then the rest by owner and
// device name; bob-nas comes before build-server because both belong to Bob.
TEST(DeviceFinderModelTest, ListsTheDevicesOfTheMenuPlusThisDeviceOwnFirstThenByOwnerAndName) {
  DeviceFinderModel m;
  netmap::NetworkMap nm = MakeMap();
  m.SetMap(&nm, kNow);
  // Not listed: offline for 97 hours, never seen, shared in, no profile.
  EXPECT_EQ(ShownDevices(m), (std::vector<std::string>{"ana-desktop (this device)", "ana-laptop", "ana-phone",
                                                       "bob-nas", "build-server", "carol-pc"}));
  EXPECT_EQ(m.StatusLine(), "6 of 6 devices");

  // Row 2 is ana-phone: row 0 is this device and row 1 is ana-laptop.
  const FinderDevice& phone = m.ShownAt(2);
  EXPECT_EQ(phone.name, "ana-phone");
  // The address column is the first address without its prefix length.
  EXPECT_EQ(phone.address, "100.64.0.3");
  EXPECT_EQ(phone.owner, "Ana Lima");
  EXPECT_EQ(phone.os, "iOS");
  EXPECT_EQ(phone.status, "Last seen 3 hours ago");
  EXPECT_EQ(phone.dnsName, "ana-phone.orvnet.example");
  EXPECT_TRUE(phone.own);
  EXPECT_EQ(m.ShownAt(0).status, "Online");
  EXPECT_TRUE(m.ShownAt(0).self);
  EXPECT_EQ(m.ShownAt(3).status, "Last seen 1 minute ago");
  // 95 / 24 is about 3.96, and the text says 3 days, so days are counted whole and rounded down.
  EXPECT_EQ(m.ShownAt(5).status, "Last seen 3 days ago");  // 95 hours
}

// User ids would give Sam, Sam, the empty name, then Bea; the expected order instead follows the
// display-name text, and the two Sams' devices interleave by device name. Replacing Peers drops
// every peer from MakeMap.
TEST(DeviceFinderModelTest, OwnersSortByTheTextOfTheirNamesEvenWhenTwoShareOne) {
  netmap::NetworkMap nm = MakeMap();
  nm.UserProfiles[UserID{10}] = {UserID{10}, "sam@example.com", "Sam", ""};
  nm.UserProfiles[UserID{11}] = {UserID{11}, "sam@example.org", "Sam", ""};
  nm.UserProfiles[UserID{12}] = {UserID{12}, "anon@example.com", "", ""};
  nm.UserProfiles[UserID{13}] = {UserID{13}, "bea@example.com", "Bea", ""};
  nm.Peers = {MakeNode({50, 10, "s-zeta", "linux", {"100.64.0.50/32"}}),
              MakeNode({51, 10, "s-alpha", "linux", {"100.64.0.51/32"}}),
              MakeNode({52, 12, "nameless", "linux", {"100.64.0.52/32"}}),
              MakeNode({53, 13, "b-one", "linux", {"100.64.0.53/32"}}),
              MakeNode({54, 11, "s-mid", "linux", {"100.64.0.54/32"}}),
              MakeNode({55, 7, "ana-tv", "linux", {"100.64.0.55/32"}})};
  DeviceFinderModel m;
  m.SetMap(&nm, kNow);
  // Own first; then the empty name, "Bea", and both Sams' devices by name.
  EXPECT_EQ(ShownDevices(m), (std::vector<std::string>{"ana-desktop (this device)", "ana-tv", "nameless", "b-one",
                                                       "s-alpha", "s-mid", "s-zeta"}));
}

// No map and a map without addresses both leave the model empty rather than failing.
TEST(DeviceFinderModelTest, NoMapOrAMapWithoutThisDevicesAddressesListsNothing) {
  DeviceFinderModel m;
  m.SetMap(nullptr, kNow);
  EXPECT_EQ(m.Total(), 0);
  EXPECT_EQ(m.StatusLine(), "0 of 0 devices");
  netmap::NetworkMap nm = MakeMap();
  // SelfNode stays set, yet nothing is listed; the map's own addresses decide whether anything is.
  nm.Addresses.clear();
  m.SetMap(&nm, kNow);
  EXPECT_EQ(m.Total(), 0);
}

// The thresholds traced by these cases: under a minute is "just now", 59 minutes stays in minutes,
// 60 minutes becomes 1 hour, 47 hours stays in hours, and 48 hours becomes 2 days. Online wins
// over any LastSeen.
TEST(DeviceFinderModelTest, StatusTexts) {
  const struct {
    bool online;
    std::optional<base::Duration> ago;
    std::string want;
  } cases[] = {
      {true, hours(200), "Online"},
      {false, std::nullopt, "Offline"},
      {false, std::chrono::seconds(30), "Last seen just now"},
      {false, minutes(1), "Last seen 1 minute ago"},
      {false, minutes(59), "Last seen 59 minutes ago"},
      {false, minutes(60), "Last seen 1 hour ago"},
      {false, hours(47), "Last seen 47 hours ago"},
      {false, hours(48), "Last seen 2 days ago"},
  };
  for (const auto& c : cases) {
    // With no age the model gets nullptr, so seen is only a placeholder there.
    base::Time seen = c.ago ? kNow.Add(-*c.ago) : kNow;
    EXPECT_EQ(deviceStatusText(c.online, c.ago ? &seen : nullptr, kNow), c.want) << c.want;
  }
}

TEST(DeviceFinderModelTest, FilterWordsColumnsAddressesAndCase) {
  const struct {
    std::string query;
    std::vector<std::string> want;
  } cases[] = {
      {"", {"ana-desktop (this device)", "ana-laptop", "ana-phone", "bob-nas", "build-server", "carol-pc"}},
      {"   ", {"ana-desktop (this device)", "ana-laptop", "ana-phone", "bob-nas", "build-server", "carol-pc"}},
      // Case does not matter; every word must match some column.
      {"ANA", {"ana-desktop (this device)", "ana-laptop", "ana-phone"}},
      {"linux bob", {"bob-nas", "build-server"}},
      {"linux stone nas", {"bob-nas"}},
      {"linux ana", {}},
      // Owner, OS and status columns.
      {"lima macos", {"ana-laptop"}},
      {"online server", {"build-server"}},
      {"last seen", {"ana-phone", "bob-nas", "carol-pc"}},
      {"this device", {"ana-desktop (this device)"}},
      // The DNS name, without its trailing dot.
      {"orvnet.example", {"ana-desktop (this device)", "ana-laptop", "ana-phone", "bob-nas", "build-server", "carol-pc"}},
      {"carol-pc.orvnet", {"carol-pc"}},
      {"example.", {}},
      // Addresses: a whole address, the start of one, IPv6 too, and not
      // an address that merely contains the digits.
      {"100.64.0.2", {"ana-laptop", "bob-nas", "build-server"}},
      {"766e", {"ana-desktop (this device)", "ana-laptop", "build-server"}},  // a word that is no address: any part
      {"766e::2", {}},  // an address-like word: only from the start
      {"100.64.0.21", {"bob-nas"}},
      {"100.64.0.3", {"ana-phone", "carol-pc"}},
      {"FD00:6F72:766E::2", {"ana-laptop", "build-server"}},
      {"fd00:6f72:766e::20", {"build-server"}},
      {"fd00:", {"ana-desktop (this device)", "ana-laptop", "build-server"}},
      {"64.0.2", {}},
      {"no-such-device", {}},
  };
  DeviceFinderModel m;
  netmap::NetworkMap nm = MakeMap();
  m.SetMap(&nm, kNow);
  for (const auto& c : cases) {
    // Each query replaces the last one, which is why the empty query restores all six rows.
    m.SetQuery(c.query);
    EXPECT_EQ(ShownDevices(m), c.want) << "query " << c.query;
    // The total stays 6 whatever the filter keeps.
    EXPECT_EQ(m.StatusLine(), std::to_string(c.want.size()) + " of 6 devices") << "query " << c.query;
  }
}

TEST(DeviceFinderModelTest, NonAsciiNamesMatchIgnoringCase) {
  netmap::NetworkMap nm = MakeMap();
  nm.UserProfiles[UserID{9}].DisplayName = "Zoë Ångström";
  DeviceFinderModel m;
  m.SetMap(&nm, kNow);
  // Matching folds case beyond ASCII: Ë and Ö against ë and ö.
  m.SetQuery("ZOË ångSTRÖM");
  EXPECT_EQ(ShownDevices(m), (std::vector<std::string>{"carol-pc"}));
}

// Under "linux", build-server is at 1, behind bob-nas. The added aaa-box pushes it to 2, and
// ShownIndexOf follows the node id rather than the old position.
TEST(DeviceFinderModelTest, ANewMapKeepsTheQueryAndPositionsFollowNodeIds) {
  DeviceFinderModel m;
  netmap::NetworkMap nm = MakeMap();
  m.SetMap(&nm, kNow);
  m.SetQuery("linux");
  EXPECT_EQ(m.ShownIndexOf(NodeID{20}), 1);
  EXPECT_EQ(m.ShownIndexOf(NodeID{2}), -1);  // listed but filtered out
  // A new device that sorts first among Bob's.
  nm.Peers.push_back(MakeNode({22, 8, "aaa-box", "linux", {"100.64.0.22/32"}}));
  m.SetMap(&nm, kNow);
  EXPECT_EQ(m.Query(), "linux");
  EXPECT_EQ(ShownDevices(m), (std::vector<std::string>{"aaa-box", "bob-nas", "build-server"}));
  EXPECT_EQ(m.ShownIndexOf(NodeID{20}), 2);
  // Seven devices: the six listed before plus aaa-box.
  EXPECT_EQ(m.StatusLine(), "3 of 7 devices");
}

}  // namespace
}  // namespace orvane::ui
