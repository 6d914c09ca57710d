/*
 * Checks how Notify and its related records pass through the JSON codec. It covers which members
 * count as present after decoding, how null differs from false, empty or zero values, and that
 * Prefs arrives as a view. It also pins the exact member order and null handling on encoding, the
 * LoginProfile round trip through a list, and the body encoded for Options.
 */
#include <gtest/gtest.h>

#include "ipn/login_profile.h"
#include "ipn/notify.h"
#include "ipn/options.h"
#include "types/jsoncodec/decode.h"

namespace orvane::ipn {
namespace {

// Used after decoding to show that nothing beyond what the input named was set; each listed member
// is tested for truth, so the check relies on these members being optional or pointer types.
bool AnyPresent(const Notify& n) {
  return n.Version || n.ErrMessage || n.LoginFinished || n.State || n.Prefs || n.NetMap || n.Engine ||
         n.BrowseToURL || n.BackendLogID || n.FilesWaiting || n.LocalTCPPort || n.ClientVersion;
}

TEST(NotifyTest, EmptyObjectCarriesNothing) {
  Notify n;
  ASSERT_FALSE(jsoncodec::Unmarshal("{}", n));
  EXPECT_FALSE(AnyPresent(n));
}

TEST(NotifyTest, OnlyStateCarriesOnlyState) {
  Notify n;
  ASSERT_FALSE(jsoncodec::Unmarshal(R"({"State":6})", n));
  ASSERT_EQ(n.State, State::Running);
  // State is cleared first, so AnyPresent can then prove that decoding touched no other member.
  n.State.reset();
  EXPECT_FALSE(AnyPresent(n));
}

TEST(NotifyTest, NullMembersAreAbsentAndFalseValuesPresent) {
  Notify n;
  ASSERT_FALSE(jsoncodec::Unmarshal(
      R"({"Version":"1.2","ErrMessage":null,"LoginFinished":null,"State":null,"Prefs":null,"NetMap":null,)"
      R"("Engine":{"RBytes":5,"WBytes":6,"NumLive":0,"LiveDERPs":1,"LivePeers":{"nodekey:x":{}}},)"
      R"("BrowseToURL":"","FilesWaiting":{},"IncomingFiles":[{"Name":"f"}],"LocalTCPPort":41112,)"
      R"("ClientVersion":{"RunningLatest":false}})",
      n));
  EXPECT_EQ(n.Version, "1.2");
  // Each member given as null in the input stays unset rather than taking a default value.
  EXPECT_FALSE(n.ErrMessage || n.LoginFinished || n.State || n.Prefs || n.NetMap);
  // The comparison holds even though the input also carried LiveDERPs and LivePeers.
  EXPECT_EQ(n.Engine, (EngineStatus{.RBytes = 5, .WBytes = 6, .NumLive = 0}));
  // An empty string is a present value, not an absent one.
  EXPECT_EQ(n.BrowseToURL, "");
  EXPECT_TRUE(n.FilesWaiting.has_value());
  EXPECT_EQ(n.LocalTCPPort, 41112);
  ASSERT_TRUE(n.ClientVersion.has_value());
  EXPECT_FALSE(n.ClientVersion->RunningLatest);
}

TEST(NotifyTest, PrefsArriveAsASharedView) {
  Notify n;
  // The unknown member Extra inside Prefs does not stop decoding, and NetMap comes out as a
  // pointer rather than an optional.
  ASSERT_FALSE(jsoncodec::Unmarshal(R"({"Prefs":{"ExitNodeID":"nX","Extra":[1,2]},"NetMap":{"User":3}})", n));
  ASSERT_TRUE(n.Prefs.has_value());
  ASSERT_TRUE(n.Prefs->Valid());
  EXPECT_EQ(n.Prefs->ExitNodeID(), "nX");
  ASSERT_NE(n.NetMap, nullptr);
  EXPECT_EQ(n.NetMap->User, netmap::UserID{3});
}

TEST(NotifyTest, EncodesAbsentMembersAsNullExceptTheOmittedOnes) {
  Notify n;
  n.State = State::Stopped;
  n.ClientVersion = ClientVersion{.Notify = true, .NotifyURL = "https://u"};
  // Absent FilesWaiting and LocalTCPPort are left out entirely, while every other absent member is
  // written as null.
  EXPECT_EQ(jsoncodec::Marshal(n),
            R"({"Version":null,"ErrMessage":null,"LoginFinished":null,"State":4,"Prefs":null,"NetMap":null,)"
            R"("Engine":null,"BrowseToURL":null,"BackendLogID":null,"ClientVersion":{"Notify":true,"NotifyURL":"https://u"}})");
  n = Notify{};
  n.FilesWaiting.emplace();
  n.LoginFinished.emplace();
  // An emplaced but empty LoginFinished encodes as {}, and a set FilesWaiting is written last,
  // right after BackendLogID.
  EXPECT_NE(jsoncodec::Marshal(n).find(R"("LoginFinished":{},)"), std::string::npos);
  EXPECT_TRUE(jsoncodec::Marshal(n).ends_with(R"("BackendLogID":null,"FilesWaiting":{}})"));
}

TEST(LoginProfileTest, EncodesMembersInOrder) {
  LoginProfile p{.ID = "a/b",
                 .Name = "work",
                 .Key = "profile-1",
                 .UserProfile = {.ID = netmap::UserID{5}, .LoginName = "me@example.com"},
                 .NodeID = "nStable",
                 .LocalUserID = "S-1-5-21",
                 .ControlURL = "https://c"};
  std::string json = jsoncodec::Marshal(p);
  // Empty UserProfile fields are still written, as "" for text and [] for Roles, not as null.
  EXPECT_EQ(json, R"({"ID":"a/b","Name":"work","Key":"profile-1","UserProfile":{"ID":5,"LoginName":"me@example.com",)"
                  R"("DisplayName":"","ProfilePicURL":"","Roles":[]},"NodeID":"nStable","LocalUserID":"S-1-5-21",)"
                  R"("ControlURL":"https://c"})");
  std::vector<LoginProfile> list;
  // Two copies of the encoding are wrapped in an array, which checks list decoding and that a
  // decoded record equals the original.
  ASSERT_FALSE(jsoncodec::Unmarshal("[" + json + "," + json + "]", list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], p);
}

TEST(OptionsTest, StartRequestBody) {
  Options o{.FrontendLogID = std::string(64, 'a')};
  // Unset Prefs and UpdatePrefs are written as null, but an empty AuthKey is written as "".
  EXPECT_EQ(jsoncodec::Marshal(o),
            R"({"FrontendLogID":")" + std::string(64, 'a') + R"(","Prefs":null,"UpdatePrefs":null,"AuthKey":""})");
}

}  // namespace
}  // namespace orvane::ipn
