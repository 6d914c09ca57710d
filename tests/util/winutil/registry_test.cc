/*
 * Tests how the registry readers choose between the policy key and the settings key, what they
 * return for missing, empty or wrongly typed values, and what they log. Each RegistryTest starts
 * with both keys gone and its own log list, so every test asserts the exact lines its reads
 * produced. Policy texts match exactly, and duration texts fall back to the default when they
 * can't be read.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <mutex>

#include "base/stdlog.h"
#include "util/winutil/policy.h"
#include "util/winutil/reg_writer.h"
#include "util/winutil/registry.h"
#include "util/winutil/registry_fixture.h"

namespace orvane::winutil::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// Default passed to every duration read below.
constexpr base::Duration kDay = 24h;

TEST_F(RegistryTest, MissingKeysGiveDefaultsAndLogNothing) {
  EXPECT_EQ(GetRegString("LogTarget", ""), "");
  EXPECT_EQ(GetRegString("LogTarget", "dflt"), "dflt");
  EXPECT_EQ(GetRegInteger("MSI", 0), 0);
  EXPECT_EQ(GetRegInteger("MSI", -7), -7);
  EXPECT_EQ(GetPolicyString("AdminConsole", "show"), "show");
  EXPECT_EQ(GetVisibilityPolicy("AdminConsole"), VisibleByPolicy);
  EXPECT_EQ(GetPreferenceOptionPolicy("AllowIncomingConnections"), PreferenceUserDecides);
  EXPECT_EQ(GetDurationPolicy("KeyExpirationNotice", kDay), kDay);

  // The internal reader returns the failure itself, a not-exist error, where the public readers
  // turn it into the default without logging.
  auto missing = getRegStringInternal(kSettingsKey, "LogTarget");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(base::OsCode(missing.error()), 2u);
  EXPECT_TRUE(base::Is(missing.error(), base::ErrorKind::kNotExist));
  EXPECT_THAT(Logs(), IsEmpty());
}

TEST_F(RegistryTest, MissingValueInPresentKeyIsSilent) {
  // Both keys exist but lack the value asked for; that is as silent as a missing key.
  WriteString(kPolicyKey, "Other", "x");
  WriteString(kSettingsKey, "Other", "y");
  EXPECT_EQ(GetVisibilityPolicy("AdminConsole"), VisibleByPolicy);
  EXPECT_EQ(GetRegInteger("MSI", 3), 3);
  EXPECT_THAT(Logs(), IsEmpty());
}

TEST_F(RegistryTest, PolicyKeyWinsOverSettingsKeyWhichIsTheFallback) {
  WriteString(kPolicyKey, "AdminConsole", "hide");
  WriteString(kSettingsKey, "AdminConsole", "show");
  WriteString(kSettingsKey, "UpdateMenu", "hide");  // no policy: settings apply
  EXPECT_EQ(GetVisibilityPolicy("AdminConsole"), HiddenByPolicy);
  // With no policy value the settings key applies, and it yields the same HiddenByPolicy.
  EXPECT_EQ(GetVisibilityPolicy("UpdateMenu"), HiddenByPolicy);
  EXPECT_EQ(GetPolicyString("AdminConsole", "d"), "hide");
  EXPECT_THAT(Logs(), IsEmpty());
}

// An administrator who sets a policy to the empty text means "not this
// machine's settings": the empty text is the policy.
TEST_F(RegistryTest, EmptyPolicyTextWinsOverSettingsKey) {
  // An empty policy text ends the lookup, so the settings texts never apply; the empty text then
  // maps to each reader's default: visible, user decides, and the day.
  WriteString(kPolicyKey, "NetworkDevices", "");
  WriteString(kSettingsKey, "NetworkDevices", "hide");
  WriteString(kPolicyKey, "UnattendedMode", "");
  WriteString(kSettingsKey, "UnattendedMode", "never");
  WriteString(kPolicyKey, "KeyExpirationNotice", "");
  WriteString(kSettingsKey, "KeyExpirationNotice", "1h");
  EXPECT_EQ(GetPolicyString("NetworkDevices", "show"), "");
  EXPECT_EQ(GetVisibilityPolicy("NetworkDevices"), VisibleByPolicy);
  EXPECT_EQ(GetPreferenceOptionPolicy("UnattendedMode"), PreferenceUserDecides);
  EXPECT_EQ(GetDurationPolicy("KeyExpirationNotice", kDay), kDay);
}

TEST_F(RegistryTest, PolicyTextsMatchExactlyAndCaseSensitively) {
  struct Vis {
    const char* text;
    VisibilityPolicy want;
  };
  // Only the exact text "hide" hides; other case, a longer word or a leading space counts as
  // visible, with nothing logged.
  for (const Vis& c : {Vis{"hide", HiddenByPolicy}, Vis{"Hide", VisibleByPolicy},
                       Vis{"HIDE", VisibleByPolicy}, Vis{"hidden", VisibleByPolicy},
                       Vis{"show", VisibleByPolicy}, Vis{" hide", VisibleByPolicy}}) {
    WriteString(kPolicyKey, "TestMenu", c.text);
    EXPECT_EQ(GetVisibilityPolicy("TestMenu"), c.want) << c.text;
  }
  struct Pref {
    const char* text;
    PreferenceOptionPolicy want;
  };
  // Likewise only the exact "never" and "always" force a choice; every other text leaves it to the
  // user.
  for (const Pref& c : {Pref{"never", PreferenceNever}, Pref{"always", PreferenceAlways},
                        Pref{"Never", PreferenceUserDecides}, Pref{"ALWAYS", PreferenceUserDecides},
                        Pref{"user-decides", PreferenceUserDecides}, Pref{"yes", PreferenceUserDecides}}) {
    WriteString(kPolicyKey, "AllowIncomingConnections", c.text);
    EXPECT_EQ(GetPreferenceOptionPolicy("AllowIncomingConnections"), c.want) << c.text;
  }
  EXPECT_THAT(Logs(), IsEmpty());
}

TEST_F(RegistryTest, DurationPolicyFallsBackOnBadOrNegativeTexts) {
  struct Case {
    const char* text;
    base::Duration want;
  };
  // A unit is required except for "0", so "5" falls back; "d" is not a unit, negatives fall back,
  // while fractions and a leading plus are taken: "1.5h" is 90 minutes.
  const Case cases[] = {
      {"0", 0ns},          {"90m", 90min},      {"1h30m", 90min},  {"36h", 36h},
      {"-1h", kDay},       {"1d", kDay},        {"abc", kDay},     {"5", kDay},
      {"1.5h", 90min},     {"+2h", 2h},
  };
  for (const Case& c : cases) {
    WriteString(kPolicyKey, "KeyExpirationNotice", c.text);
    EXPECT_EQ(GetDurationPolicy("KeyExpirationNotice", kDay), c.want) << c.text;
  }
  EXPECT_THAT(Logs(), IsEmpty());
}

TEST_F(RegistryTest, DwordWhereTextExpectedIsLoggedAndFallsBack) {
  // A DWORD where text is expected is logged as a type mismatch and treated as absent, so the
  // default applies.
  WriteDword(kPolicyKey, "AdminConsole", 1);
  EXPECT_EQ(GetVisibilityPolicy("AdminConsole"), VisibleByPolicy);
  EXPECT_THAT(Logs(), ElementsAre("registry.GetStringValue(AdminConsole): unexpected key value type"));

  ClearLogs();
  // The policy key's mismatch is logged again on this read, and then the settings value applies.
  WriteString(kSettingsKey, "AdminConsole", "hide");
  EXPECT_EQ(GetVisibilityPolicy("AdminConsole"), HiddenByPolicy);
  EXPECT_THAT(Logs(), ElementsAre("registry.GetStringValue(AdminConsole): unexpected key value type"));
}

// Without a log function of its own the registry logs through the standard
// logger, and so into the uploaded logs.
TEST_F(RegistryTest, FailuresGoToTheStandardLoggerByDefault) {
  // Clearing the fixture's log function sends lines to the standard logger, so the fixture's list
  // must stay empty.
  SetRegistryLogf(nullptr);
  std::mutex mu;
  std::vector<std::string> lines;
  base::stdlog::SetOutput([&](std::string_view line) {
    std::lock_guard lock(mu);
    lines.emplace_back(line);
  });
  WriteDword(kPolicyKey, "UpdateMenu", 1);
  EXPECT_EQ(GetVisibilityPolicy("UpdateMenu"), VisibleByPolicy);
  // Reset before checking, so later output can't reach a callback whose captures are about to go.
  base::stdlog::SetOutput(nullptr);
  std::lock_guard lock(mu);
  // The standard logger's line ends with a line feed; the fixture's lines do not.
  EXPECT_THAT(lines, ElementsAre("registry.GetStringValue(UpdateMenu): unexpected key value type\n"));
  EXPECT_THAT(Logs(), IsEmpty());
}

TEST_F(RegistryTest, IntegersReadDwordAndQwordOnly) {
  WriteDword(kSettingsKey, "MSI", 1);
  // A QWORD beyond 32 bits reads in full; a text holding "1" is not parsed but logged as a
  // mismatch.
  WriteQword(kSettingsKey, "Big", 5'000'000'000ull);
  WriteString(kSettingsKey, "Text", "1");
  EXPECT_EQ(GetRegInteger("MSI", 0), 1);
  EXPECT_EQ(GetRegInteger("Big", 0), 5'000'000'000ll);
  EXPECT_THAT(Logs(), IsEmpty());
  EXPECT_EQ(GetRegInteger("Text", 9), 9);
  EXPECT_THAT(Logs(), ElementsAre("registry.GetIntegerValue(Text): unexpected key value type"));
}

TEST_F(RegistryTest, StringsAreReadAsStoredWithoutExpansion) {
  // The expandable string comes back with its %...% untouched, and UTF-8 text round-trips
  // unchanged.
  WriteExpandString(kSettingsKey, "LogTarget", "%SystemRoot%\\logs");
  WriteString(kSettingsKey, "Name", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac");
  EXPECT_EQ(GetRegString("LogTarget", ""), "%SystemRoot%\\logs");
  EXPECT_EQ(GetRegString("Name", ""), "gr\xc3\xbc\xc3\x9f \xe2\x82\xac");
  // Overwriting the same name with a DWORD makes the string read fall back and log once.
  WriteDword(kSettingsKey, "LogTarget", 5);
  EXPECT_EQ(GetRegString("LogTarget", "dflt"), "dflt");
  EXPECT_THAT(Logs(), ElementsAre("registry.GetStringValue(LogTarget): unexpected key value type"));
}

TEST(PolicyTest, ShowAndShouldEnableFollowThePolicy) {
  EXPECT_TRUE(VisibleByPolicy.Show());
  EXPECT_FALSE(HiddenByPolicy.Show());
  // A default-constructed VisibilityPolicy shows.
  EXPECT_TRUE(VisibilityPolicy{}.Show());
  EXPECT_TRUE(PreferenceUserDecides.Show());
  // Both forced preferences hide the option; only PreferenceUserDecides passes the user's choice
  // through ShouldEnable.
  EXPECT_FALSE(PreferenceNever.Show());
  EXPECT_FALSE(PreferenceAlways.Show());
  for (bool choice : {false, true}) {
    EXPECT_EQ(PreferenceUserDecides.ShouldEnable(choice), choice);
    EXPECT_FALSE(PreferenceNever.ShouldEnable(choice));
    EXPECT_TRUE(PreferenceAlways.ShouldEnable(choice));
  }
  // The policies keep their setting as a single character.
  EXPECT_EQ(VisibleByPolicy.value, 'v');
  EXPECT_EQ(HiddenByPolicy.value, 'h');
}

}  // namespace
}  // namespace orvane::winutil::testing
