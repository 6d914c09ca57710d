/*
 * Checks decoding and encoding of the network map JSON. A rich map decodes with nulls and unread
 * members present, and member texts go through the key and prefix parsers, whose errors come back
 * word for word. A decode–encode–decode round trip must give an equal map. An empty map encodes
 * its zero time as year one and its unset lists as null.
 */
#include <gtest/gtest.h>

#include "types/jsoncodec/decode.h"
#include "types/netmap/network_map.h"

namespace orvane::netmap {
namespace {

// Both the self node and the first peer use this key body.
constexpr std::string_view kKeyHex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// The text includes members that no check reads (MachineKey "mkey:x", DERPMap, Endpoints,
// Services), a null peer and "Online": null. Unmarshal must still succeed with all of them
// present.
std::string MapJson() {
  return std::string(R"({"SelfNode":{"ID":1,"StableID":"nSelf","Name":"self.example.orvnet.","User":12345,
    "Key":"nodekey:)") + std::string(kKeyHex) + R"(","Addresses":["100.64.0.1/32","fd7a::1/128"],
    "Capabilities":["https://orvane.com/cap/is-admin"],"MachineKey":"mkey:x"},
  "Expiry":"2030-01-02T03:04:05.5Z","Addresses":["100.64.0.1/32"],
  "Peers":[{"ID":2,"StableID":"nPeer","User":12345,"Key":"nodekey:)" + std::string(kKeyHex) + R"(",
    "AllowedIPs":["100.64.0.2/32","0.0.0.0/0","::/0"],"Online":null,
    "Hostinfo":{"Hostname":"peer","ShareeNode":true,"OS":"linux","Services":[{"Proto":"tcp"}]},
    "Endpoints":["1.2.3.4:41641"],"DERP":"127.3.3.40:1"},
    null,
    {"ID":3,"Online":true,"LastSeen":"2024-05-06T07:08:09Z","ComputedName":"three"}],
  "User":12345,"DERPMap":{"Regions":{"1":{"RegionID":1}}},
  "UserProfiles":{"12345":{"ID":12345,"LoginName":"a@example.com","DisplayName":"A","ProfilePicURL":"","Roles":[]}}})";
}

TEST(NetworkMapTest, DecodesTheMembersTheProgramReads) {
  NetworkMap nm;
  // Unmarshal returns an error that is falsy on success.
  ASSERT_FALSE(jsoncodec::Unmarshal(MapJson(), nm));
  ASSERT_TRUE(nm.SelfNode.has_value());
  // The self node's Capabilities hold the is-admin URL here. The next test gets false when
  // SelfNode is null.
  EXPECT_TRUE(nm.SelfIsAdmin());
  EXPECT_EQ(nm.SelfNode->Addresses.size(), 2u);
  // The fractional ".5" second must survive decoding and writing.
  EXPECT_EQ(base::FormatRFC3339Nano(nm.Expiry), "2030-01-02T03:04:05.5Z");
  EXPECT_EQ(nm.User, UserID{12345});
  ASSERT_EQ(nm.UserProfiles.count(UserID{12345}), 1u);
  EXPECT_EQ(nm.UserProfiles.at(UserID{12345}).LoginName, "a@example.com");
  ASSERT_EQ(nm.Peers.size(), 3u);

  const Node& peer = *nm.Peers[0];
  EXPECT_EQ(peer.StableID, "nPeer");
  EXPECT_EQ(peer.Key.String(), "nodekey:" + std::string(kKeyHex));
  EXPECT_TRUE(peer.IsExitNode());
  EXPECT_TRUE(peer.Hostinfo.ShareeNode);
  EXPECT_EQ(peer.Hostinfo.Hostname, "peer");
  EXPECT_EQ(peer.Hostinfo.OS, "linux");
  EXPECT_FALSE(peer.IsOnline());  // "Online": null
  EXPECT_FALSE(peer.LastSeen.has_value());

  EXPECT_FALSE(nm.Peers[1].has_value());  // a null peer stays an absent entry

  const Node& three = *nm.Peers[2];
  EXPECT_TRUE(three.IsOnline());
  EXPECT_EQ(base::FormatRFC3339Nano(*three.LastSeen), "2024-05-06T07:08:09Z");
  EXPECT_EQ(three.Hostinfo.Hostname, "");  // no "Hostinfo": empty
  EXPECT_FALSE(three.IsExitNode());
}

TEST(NetworkMapTest, EmptyAddressesDecode) {
  NetworkMap nm;
  ASSERT_FALSE(jsoncodec::Unmarshal(R"({"Addresses":[],"Peers":null,"SelfNode":null})", nm));
  EXPECT_TRUE(nm.Addresses.empty());
  EXPECT_FALSE(nm.SelfNode.has_value());
  EXPECT_FALSE(nm.SelfIsAdmin());
  EXPECT_TRUE(nm.Expiry.IsZero());
}

// Errors from member parsers pass through unchanged. The wrong key length comes from the key
// parser, and the missing '/' comes from ParsePrefix.
TEST(NetworkMapTest, BadMemberTextsFailWithTheirOwnErrors) {
  const struct {
    std::string json, error;
  } cases[] = {
      {R"({"SelfNode":{"Key":"nodekey:)" + std::string(63, 'a') + R"("}})",
       "key hex has the wrong size, got 63 want 64"},
      {R"({"UserProfiles":{"x1":{}}})", "json: cannot unmarshal number x1 into Go value of type tailcfg.UserID"},
      {R"({"Addresses":["100.64.0.1"]})", "netip.ParsePrefix(\"100.64.0.1\"): no '/'"},
      {R"({"Peers":[{"Online":"yes"}]})",
       "json: cannot unmarshal string into Go struct field Node.Online of type bool"},
  };
  for (const auto& c : cases) {
    NetworkMap nm;
    EXPECT_EQ(jsoncodec::Unmarshal(c.json, nm).message(), c.error) << c.json;
  }
}

// Decoding, encoding and decoding again must give a map equal to the first. The empty map writes
// its zero Expiry as year one and its unset members as null.
TEST(NetworkMapTest, EncodingRoundTripsAndKeepsZeroTimeAsYearOne) {
  NetworkMap nm;
  ASSERT_FALSE(jsoncodec::Unmarshal(MapJson(), nm));
  std::string json = jsoncodec::Marshal(nm);
  NetworkMap again;
  ASSERT_FALSE(jsoncodec::Unmarshal(json, again));
  EXPECT_EQ(nm, again);

  NetworkMap empty;
  EXPECT_EQ(jsoncodec::Marshal(empty),
            R"({"SelfNode":null,"Expiry":"0001-01-01T00:00:00Z","Addresses":null,"Peers":null,"User":0,"UserProfiles":null})");
  UserProfile up{.ID = UserID{7}, .LoginName = "l", .DisplayName = "d"};
  // Empty Roles is written as [] here, unlike the null lists of the empty map.
  EXPECT_EQ(jsoncodec::Marshal(up), R"({"ID":7,"LoginName":"l","DisplayName":"d","ProfilePicURL":"","Roles":[]})");
}

}  // namespace
}  // namespace orvane::netmap
