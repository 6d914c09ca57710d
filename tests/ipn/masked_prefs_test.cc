/*
 * Checks the JSON form of MaskedPrefs, which is a full Prefs plus one Set flag per field. Encoding
 * writes every Prefs field flat, followed only by the flags that are true. Decoding fills both
 * parts, and ApplyTo then copies only the flagged fields into existing prefs.
 */
#include <gtest/gtest.h>

#include "ipn/masked_prefs.h"
#include "types/jsoncodec/decode.h"

namespace orvane::ipn {
namespace {

TEST(MaskedPrefsTest, DisconnectEditBytes) {
  MaskedPrefs edit;
  edit.Prefs.WantRunning = false;
  edit.WantRunningSet = true;
  // Every Prefs field is written even if unchanged; WantRunningSet is the only flag because the
  // others are false.
  EXPECT_EQ(jsoncodec::Marshal(edit),
            R"({"ControlURL":"","RouteAll":false,"AllowSingleHosts":false,"ExitNodeID":"","ExitNodeIP":"",)"
            R"("ExitNodeAllowLANAccess":false,"CorpDNS":false,"RunSSH":false,"WantRunning":false,)"
            R"("LoggedOut":false,"ShieldsUp":false,"AdvertiseTags":null,"Hostname":"","NotepadURLs":false,)"
            R"("AdvertiseRoutes":null,"NoSNAT":false,"NetfilterMode":0,"Config":null,"WantRunningSet":true})");
}

TEST(MaskedPrefsTest, FlagsFollowThePrefsInTableOrder) {
  MaskedPrefs edit;
  edit.Prefs.ExitNodeID = "nX";
  edit.Prefs.ForceDaemon = true;
  edit.ProfileNameSet = true;
  edit.ExitNodeIPSet = true;
  edit.ExitNodeIDSet = true;
  edit.ForceDaemonSet = true;
  std::string json = jsoncodec::Marshal(edit);
  EXPECT_TRUE(json.ends_with(
      R"("Config":null,"ExitNodeIDSet":true,"ExitNodeIPSet":true,"ForceDaemonSet":true,"ProfileNameSet":true})"))
      << json;
  EXPECT_NE(json.find(R"("ForceDaemon":true,)"), std::string::npos);
}

TEST(MaskedPrefsTest, DecodesTheFlatObjectAndAppliesOnlyFlaggedFields) {
  MaskedPrefs edit;
  ASSERT_FALSE(jsoncodec::Unmarshal(R"({"RouteAll":true,"CorpDNS":true,"WantRunning":true,"WantRunningSet":true,)"
                                    R"("AdvertiseRoutes":["::/0"],"AdvertiseRoutesSet":true,"NewFlagSet":true})",
                                    edit));
  EXPECT_TRUE(edit.WantRunningSet);
  EXPECT_TRUE(edit.AdvertiseRoutesSet);
  EXPECT_FALSE(edit.RouteAllSet);

  Prefs current{.RouteAll = false, .CorpDNS = false, .Hostname = "h"};
  // RouteAll and CorpDNS are true in the edit but have no flag, so current keeps false; Hostname
  // is left untouched.
  edit.ApplyTo(current);
  EXPECT_TRUE(current.WantRunning);
  EXPECT_FALSE(current.RouteAll);
  EXPECT_FALSE(current.CorpDNS);
  EXPECT_EQ(current.Hostname, "h");
  EXPECT_EQ(current.AdvertiseRoutes.size(), 1u);
}

}  // namespace
}  // namespace orvane::ipn
