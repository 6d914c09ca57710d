/*
 * Checks Prefs and its read-only PrefsView. It covers how the control URL falls back to a default
 * and yields the admin page, how exit node routes are added and removed, and what Equals compares.
 * It also checks that a view's copy is independent, that a view decodes at most once, and the full
 * member order of the encoding.
 */
#include <gtest/gtest.h>

#include "ipn/control_url.h"
#include "ipn/prefs_view.h"
#include "types/jsoncodec/decode.h"

namespace orvane::ipn {
namespace {

// Each text is parsed as a prefix and dereferenced without a check, so every text given here must
// be a valid prefix.
std::vector<netip::Prefix> Prefixes(std::initializer_list<std::string_view> texts) {
  std::vector<netip::Prefix> out;
  for (auto t : texts) out.push_back(*netip::ParsePrefix(t));
  return out;
}

TEST(PrefsTest, ControlAndAdminURLs) {
  const std::string legacy_admin = std::string(kLegacyLoginURL) + "/admin/machines";
  // An empty control URL, the default one and the legacy one all resolve to the default, with the
  // admin page under the legacy login URL; any other URL keeps itself and has /admin/machines
  // appended.
  const struct {
    std::string control, or_default, admin;
  } cases[] = {
      {"", std::string(kDefaultControlURL), legacy_admin},
      {std::string(kDefaultControlURL), std::string(kDefaultControlURL), legacy_admin},
      {std::string(kLegacyLoginURL), std::string(kDefaultControlURL), legacy_admin},
      {"https://ctl.example.com", "https://ctl.example.com", "https://ctl.example.com/admin/machines"},
  };
  for (const auto& c : cases) {
    Prefs p{.ControlURL = c.control};
    EXPECT_EQ(p.ControlURLOrDefault(), c.or_default) << c.control;
    EXPECT_EQ(p.AdminPageURL(), c.admin) << c.control;
    // A view built from the same prefs gives the same admin page as the struct.
    EXPECT_EQ(PrefsView::Of(p).AdminPageURL(), c.admin) << c.control;
  }
}

TEST(PrefsTest, SetAdvertiseExitNodeKeepsOtherRoutesInOrder) {
  Prefs p{.AdvertiseRoutes = Prefixes({"10.0.0.0/8", "::/0"})};
  // Having ::/0 alone is not enough to count as advertising an exit node.
  EXPECT_FALSE(p.AdvertisesExitNode());
  p.SetAdvertiseExitNode(true);
  EXPECT_EQ(p.AdvertiseRoutes, Prefixes({"10.0.0.0/8", "0.0.0.0/0", "::/0"}));
  EXPECT_TRUE(p.AdvertisesExitNode());
  p.SetAdvertiseExitNode(false);
  // Clearing the flag removes both default routes and leaves only the other route.
  EXPECT_EQ(p.AdvertiseRoutes, Prefixes({"10.0.0.0/8"}));
  // A default-constructed view holds no prefs and reports false.
  EXPECT_FALSE(PrefsView().AdvertisesExitNode());
}

TEST(PrefsTest, EqualsIgnoresEggAndComparesLoginRecords) {
  Prefs a{.RouteAll = true, .AdvertiseRoutes = Prefixes({"::/0"})};
  Prefs b = a;
  // Egg differs, yet Equals still reports the two as equal.
  b.Egg = true;
  EXPECT_TRUE(a.Equals(b));
  b.ExitNodeIP = *netip::ParseAddr("100.64.0.2");
  EXPECT_FALSE(a.Equals(b));

  // Persist is compared by content: equal copies match, a changed private key does not, and a
  // missing Persist never equals a present one.
  a.Persist = persist::Persist{.LoginName = "x"};
  b = a;
  EXPECT_TRUE(a.Equals(b));
  b.Persist->PrivateNodeKey = *key::ParseNodePrivate("privkey:" + std::string(63, '0') + "1");
  EXPECT_FALSE(a.Equals(b));
  b.Persist.reset();
  EXPECT_FALSE(a.Equals(b));

  // PrefsEqual takes pointers: two nulls are equal, while one null against real prefs is not.
  EXPECT_TRUE(PrefsEqual(nullptr, nullptr));
  EXPECT_FALSE(PrefsEqual(&a, nullptr));
  EXPECT_TRUE(PrefsView().Equals(PrefsView()));
  EXPECT_FALSE(PrefsView().Equals(PrefsView::Of(a)));
}

TEST(PrefsViewTest, AsStructIsIndependentOfTheView) {
  PrefsView v = PrefsView::Of(Prefs{.AdvertiseTags = {"tag:a"}, .Persist = persist::Persist{.LoginName = "me"}});
  std::optional<Prefs> copy = v.AsStruct();
  ASSERT_TRUE(copy.has_value());
  // Changing the copy's list and its nested Persist leaves the view's values alone, so AsStruct
  // copies nested data as well.
  copy->AdvertiseTags.push_back("tag:b");
  copy->Persist->LoginName = "other";
  EXPECT_EQ(v.AdvertiseTags(), std::vector<std::string>{"tag:a"});
  EXPECT_EQ(v.Persist()->LoginName, "me");
  // An empty view gives no struct, and its accessors return empty defaults.
  EXPECT_FALSE(PrefsView().AsStruct().has_value());
  EXPECT_EQ(PrefsView().ControlURL(), "");
}

TEST(PrefsViewTest, DecodesOnceOnlyAndEmptyInputLeavesItEmpty) {
  PrefsView v;
  // Empty input is not an error and leaves the view invalid, so a later decode is still allowed.
  EXPECT_FALSE(v.UnmarshalJSON(""));
  EXPECT_FALSE(v.Valid());
  // Unknown members are ignored at both levels, and the "Config" key fills Persist.
  ASSERT_FALSE(v.UnmarshalJSON(R"({"WantRunning":true,"Unknown":{"x":1},"Config":{"LoginName":"me","Other":1}})"));
  EXPECT_TRUE(v.WantRunning());
  EXPECT_EQ(v.Persist()->LoginName, "me");
  EXPECT_EQ(v.UnmarshalJSON("{}").message(), "already initialized");
  EXPECT_TRUE(v.WantRunning());
}

TEST(PrefsTest, EncodesEveryMemberInOrder) {
  Prefs p{.ControlURL = "https://c",
          .ExitNodeIP = *netip::ParseAddr("100.64.0.9"),
          .ForceDaemon = true,
          .AdvertiseRoutes = Prefixes({"0.0.0.0/0"}),
          .NetfilterMode = NetfilterMode::On,
          .ProfileName = "p",
          .Persist = persist::Persist{.LoginName = "me"}};
  // Every member is written even when false or empty; an empty AdvertiseTags becomes null,
  // NetfilterMode::On becomes 2, and Persist goes under "Config" with its private key written even
  // though none was set.
  EXPECT_EQ(jsoncodec::Marshal(p),
            R"({"ControlURL":"https://c","RouteAll":false,"AllowSingleHosts":false,"ExitNodeID":"",)"
            R"("ExitNodeIP":"100.64.0.9","ExitNodeAllowLANAccess":false,"CorpDNS":false,"RunSSH":false,)"
            R"("WantRunning":false,"LoggedOut":false,"ShieldsUp":false,"AdvertiseTags":null,"Hostname":"",)"
            R"("NotepadURLs":false,"ForceDaemon":true,"AdvertiseRoutes":["0.0.0.0/0"],"NoSNAT":false,)"
            R"("NetfilterMode":2,"ProfileName":"p","Config":{"PrivateNodeKey":"privkey:)" + std::string(64, '0') +
                R"(","LoginName":"me"}})");
}

}  // namespace
}  // namespace orvane::ipn
