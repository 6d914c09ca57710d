/*
 * Tests LoadPolicies against the registry the RegistryTest fixture provides. With nothing written
 * it returns the default Policies and logs nothing; each catalogue name fills only its own field;
 * a name absent from the policy key is read from the settings key. A value of the wrong type under
 * the policy key is logged and the settings key's value is used instead.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "util/winutil/reg_writer.h"
#include "util/winutil/registry_fixture.h"
#include "win/ui/policies.h"

namespace orvane::ui {
namespace {

using namespace std::chrono_literals;
using winutil::kPolicyKey;
using winutil::kSettingsKey;
using winutil::testing::WriteDword;
using winutil::testing::WriteString;

using PoliciesTest = winutil::testing::RegistryTest;

TEST_F(PoliciesTest, NoPoliciesGiveTheDefaultsSilently) {
  Policies p = LoadPolicies();
  // Defaults include a 24h expiry notice and the allow-incoming and preferences menus shown.
  EXPECT_EQ(p, Policies{});
  EXPECT_EQ(p.keyExpiryNotificationPolicy, 24h);
  EXPECT_TRUE(p.allowIncomingPolicy.Show());
  EXPECT_TRUE(p.preferencesMenuPolicy.Show());
  // Absent values are not errors, so nothing is logged.
  EXPECT_THAT(Logs(), ::testing::IsEmpty());
}

// Each field is read from its own name: a policy set for one name changes
// exactly its field.
TEST_F(PoliciesTest, EachCatalogueNameFillsItsOwnField) {
  struct Case {
    std::string_view name;
    const char* text;
    // A plain function pointer is enough because every case's lambda captures nothing.
    void (*expect)(const Policies&);
  };
  const Case cases[] = {
      {kPolicyAllowIncoming, "never",
       [](const Policies& p) { EXPECT_EQ(p.allowIncomingPolicy, winutil::PreferenceNever); }},
      {kPolicyUnattendedMode, "always",
       [](const Policies& p) { EXPECT_EQ(p.serverModePolicy, winutil::PreferenceAlways); }},
      {kPolicyAdminConsole, "hide",
       [](const Policies& p) { EXPECT_EQ(p.adminConsolePolicy, winutil::HiddenByPolicy); }},
      {kPolicyNetworkDevices, "hide",
       [](const Policies& p) { EXPECT_EQ(p.devicesMenuPolicy, winutil::HiddenByPolicy); }},
      {kPolicyTestMenu, "hide",
       [](const Policies& p) { EXPECT_EQ(p.debugMenuPolicy, winutil::HiddenByPolicy); }},
      {kPolicyUpdateMenu, "hide",
       [](const Policies& p) { EXPECT_EQ(p.updateMenuPolicy, winutil::HiddenByPolicy); }},
      {kPolicyKeyExpirationNotice, "90m",
       [](const Policies& p) { EXPECT_EQ(p.keyExpiryNotificationPolicy, 90min); }},
      {kPolicyRunExitNode, "hide",
       [](const Policies& p) { EXPECT_EQ(p.runExitNodePolicy, winutil::HiddenByPolicy); }},
      {kPolicyPreferencesMenu, "hide",
       [](const Policies& p) { EXPECT_EQ(p.preferencesMenuPolicy, winutil::HiddenByPolicy); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Deleting the policy key each round keeps an earlier case's name from leaking into this one.
    winutil::testing::DeleteTree(kPolicyKey);
    // "90m" is read as a duration of 90 minutes.
    WriteString(kPolicyKey, c.name, c.text);
    Policies p = LoadPolicies();
    c.expect(p);
    // Every other field keeps its default.
    int differing = 0;
    Policies d;
    differing += p.allowIncomingPolicy != d.allowIncomingPolicy;
    differing += p.serverModePolicy != d.serverModePolicy;
    differing += p.adminConsolePolicy != d.adminConsolePolicy;
    differing += p.devicesMenuPolicy != d.devicesMenuPolicy;
    differing += p.debugMenuPolicy != d.debugMenuPolicy;
    differing += p.updateMenuPolicy != d.updateMenuPolicy;
    differing += p.runExitNodePolicy != d.runExitNodePolicy;
    differing += p.preferencesMenuPolicy != d.preferencesMenuPolicy;
    differing += p.keyExpiryNotificationPolicy != d.keyExpiryNotificationPolicy;
    EXPECT_EQ(differing, 1);
  }
}

TEST_F(PoliciesTest, SettingsKeyFallbackAndZeroExpiryNoticeTurnsWarningOff) {
  WriteString(kSettingsKey, kPolicyNetworkDevices, "hide");
  // "0" gives a zero notice window, which turns the expiry warning off.
  WriteString(kPolicyKey, kPolicyKeyExpirationNotice, "0");
  // A DWORD where a string is expected is not used; it is logged and the settings key's value
  // applies.
  WriteDword(kPolicyKey, kPolicyUpdateMenu, 0);
  WriteString(kSettingsKey, kPolicyUpdateMenu, "hide");
  Policies p = LoadPolicies();
  EXPECT_EQ(p.devicesMenuPolicy, winutil::HiddenByPolicy);
  EXPECT_EQ(p.keyExpiryNotificationPolicy, 0ns);
  EXPECT_EQ(p.updateMenuPolicy, winutil::HiddenByPolicy);
  EXPECT_THAT(Logs(), ::testing::ElementsAre(
                          "registry.GetStringValue(UpdateMenu): unexpected key value type"));
}

}  // namespace
}  // namespace orvane::ui
