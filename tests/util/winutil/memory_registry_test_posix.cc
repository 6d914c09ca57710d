/*
 * Exercises the in-memory registry the Linux build reads: a key marked denied, case-insensitive
 * names, removing whole subtrees, loading typed values from a JSON document, rejecting malformed
 * documents with a message naming the key and value, and loading a file named by the environment
 * on first use. The RegistryTest cases start and end with the policy and settings keys gone; the
 * plain tests remove the keys they create themselves.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "util/winutil/memory_registry.h"
#include "util/winutil/policy.h"
#include "util/winutil/registry.h"
#include "util/winutil/registry_fixture.h"

namespace orvane::winutil::testing {
namespace {

using ::testing::ElementsAre;
constexpr RegRoot kLM = RegRoot::kLocalMachine;

TEST_F(RegistryTest, DeniedPolicyKeyIsLoggedAndFallsBackToSettings) {
  // Opening the denied policy key fails and is logged, then the read falls through to the settings
  // key.
  memreg::SetAccessDenied(kLM, kPolicyKey, true);
  WriteString(kSettingsKey, "RunExitNode", "hide");
  EXPECT_EQ(GetVisibilityPolicy("RunExitNode"), HiddenByPolicy);
  EXPECT_THAT(Logs(), ElementsAre("registry.OpenKey(SOFTWARE\\Policies\\Orvane): Access is denied."));
}

TEST_F(RegistryTest, StandInIsCaseInsensitiveAndDeletesWholeSubtrees) {
  // Lower-case key and value names are still found by GetRegString asking for "LogTarget".
  memreg::SetString(kLM, "software\\orvane ipn", "logtarget", "https://a");
  EXPECT_EQ(GetRegString("LogTarget", ""), "https://a");
  memreg::SetString(kLM, "SOFTWARE\\Orvane\\Sub", "X", "1");
  memreg::DeleteTree(kLM, "SOFTWARE\\Orvane");  // not "Orvane IPN", which only shares the prefix
  EXPECT_EQ(GetRegString("LogTarget", ""), "https://a");
  // With its key removed, the lookup fails at opening the key, with the same OS code a missing key
  // gives.
  auto gone = QueryRegValue(kLM, "SOFTWARE\\Orvane\\Sub", "X");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().stage, RegFailure::Stage::kOpenKey);
  EXPECT_EQ(base::OsCode(gone.error().error), 2u);
}

TEST_F(RegistryTest, JsonDocumentFillsTypedValues) {
  // LoadJson returns an error that tests false on success, so this asserts that the document
  // loaded. Roots may be short or long names; a bare text is a string, a one-member object names
  // the value's type.
  ASSERT_FALSE(memreg::LoadJson(R"({
    "HKLM\\SOFTWARE\\Policies\\Orvane": {"AdminConsole": "hide", "Bad": {"dword": 7}},
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane IPN": {
      "LogTarget": {"expand_sz": "%X%"}, "MSI": {"dword": 1}, "Big": {"qword": 5000000000},
      "Blob": {"binary": "00ff"}},
    "HKCU\\Software\\Theme": {}
  })"));
  EXPECT_EQ(GetVisibilityPolicy("AdminConsole"), HiddenByPolicy);
  EXPECT_EQ(GetRegString("LogTarget", ""), "%X%");
  EXPECT_EQ(GetRegInteger("MSI", 0), 1);
  // A QWORD above the 32-bit range is read back in full.
  EXPECT_EQ(GetRegInteger("Big", 0), 5000000000);
  auto blob = QueryRegValue(kLM, kSettingsKey, "Blob");
  ASSERT_TRUE(blob.has_value());
  EXPECT_EQ(blob->type, kRegBinary);
  // The binary form's hex text becomes the bytes it spells.
  EXPECT_EQ(blob->data, std::string("\x00\xff", 2));
  // An empty object still creates the key, so the lookup fails at reading the value, not at
  // opening the key.
  EXPECT_TRUE(QueryRegValue(RegRoot::kCurrentUser, "Software\\Theme", "x").error().stage ==
              RegFailure::Stage::kReadValue);
  // This key lies outside the fixture's cleanup, so the test removes it.
  memreg::DeleteTree(RegRoot::kCurrentUser, "Software\\Theme");
}

TEST(MemoryRegistryTest, RejectsMalformedDocumentsWithTheReason) {
  struct Case {
    const char* json;
    const char* want;
  };
  // Each message names the key and value with their backslashes escaped as JSON writes them;
  // 4294967296 is one above the largest 32-bit value.
  const Case cases[] = {
      {"[1]", "the document must be an object of keys"},
      {R"({"HKXX\\A": {}})", "key \"HKXX\\\\A\": unknown root"},
      {R"({"HKLM\\A": 5})", "key \"HKLM\\\\A\": values must be an object"},
      {R"({"HKLM\\A": {"v": {"dword": 4294967296}}})", "key \"HKLM\\\\A\" value \"v\": dword out of range"},
      {R"({"HKLM\\A": {"v": {"float": 1}}})", "key \"HKLM\\\\A\" value \"v\": unknown value form \"float\""},
      {R"({"HKLM\\A": {"v": 1}})", "key \"HKLM\\\\A\" value \"v\": a value must be a text or an object of one member"},
  };
  for (const Case& c : cases) {
    base::Error err = memreg::LoadJson(c.json);
    EXPECT_EQ(err.message(), c.want) << c.json;
  }
  // Parse errors carry the parser's own text after a fixed prefix, so only the prefix is checked.
  EXPECT_TRUE(memreg::LoadJson("{").message().starts_with("invalid JSON: ")) << memreg::LoadJson("{").message();
  // Removes any key the cases created under HKLM.
  memreg::DeleteTree(kLM, "A");
}

// The file named by ORVANE_TEST_REGISTRY is loaded on the registry's first
// use; a fresh process is needed to see a first use.
TEST(MemoryRegistryDeathTest, LoadsFileNamedByEnvironmentOnFirstUse) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The process id in the name keeps concurrent test runs from sharing one file.
  std::string path = (std::filesystem::temp_directory_path() /
                      ("orvane-reg-" + std::to_string(::getpid()) + ".json")).string();
  {
    std::ofstream out(path);
    out << R"({"HKLM\\SOFTWARE\\Orvane IPN": {"LogTarget": "https://log.test"}})";
  }
  // The variable is set only in the child, whose registry has had no first use yet; _Exit skips
  // exit handlers, and code 3 marks a wrong value.
  EXPECT_EXIT(
      {
        ::setenv("ORVANE_TEST_REGISTRY", path.c_str(), 1);
        std::_Exit(GetRegString("LogTarget", "") == "https://log.test" ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  // Removed only after the child has run, since the child reads it.
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace orvane::winutil::testing
