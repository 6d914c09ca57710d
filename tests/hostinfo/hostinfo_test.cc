/*
 * Tests the host description helpers, using injected probes instead of the live machine where
 * possible. It covers OS version formatting, the installation kind decided by ordered directory,
 * registry, file and path checks, the environment kind decided by sets of variables, JSON encoding
 * and decoding of Hostinfo, and New() for this process. FakeSystem answers package probes from its
 * fields and logs each question, so a test can check both the result and which probes ran, in
 * order. The last test uses the real registry on Windows and an in-memory one elsewhere to show
 * that the installation kind is cached once known.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <map>

#include "envknob/env.h"
#include "hostinfo/hostinfo.h"
#include "util/winutil/registry.h"
#include "version/version.h"

#ifdef _WIN32
#include "base/utf.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#else
#include "util/winutil/memory_registry.h"
#endif

namespace orvane::hostinfo {
namespace {

using ::testing::ElementsAre;

TEST(HostinfoTest, OSVersionTextMasksBuildAndAddsRevisionOnlyForTen) {
  struct Case {
    uint32_t major, minor, build;
    std::optional<uint32_t> ubr;
    const char* want;
  };
  // The build is masked before printing, so 7601 | 0xF0000000 prints as 7601; the revision is
  // added only for major 10, so the 6.3 case drops its 5.
  const Case cases[] = {
      {10, 0, 22621, 2134, "10.0.22621.2134"},
      {10, 0, 19045, std::nullopt, "10.0.19045"},
      {6, 1, 7601u | 0xF0000000u, std::nullopt, "6.1.7601"},  // the high bits flag a free build
      {6, 3, 9600, 5, "6.3.9600"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatOSVersion(c.major, c.minor, c.build, c.ubr), c.want);
  }
}

// Probes that answer from fixed facts and record what was asked.
struct FakeSystem {
  bool choco = false;
  int64_t msi = 0;
  std::string exe = "C:\\Program Files\\Orvane\\orvane-ipn.exe";
  std::string home = "C:\\Users\\ann";
  std::vector<std::string> files;
  // Each probe call appends one line here in call order; executable and home_dir calls are not
  // logged.
  std::vector<std::string> asked;

  PackageProbes Probes() {
    PackageProbes p;
    p.dir_exists = [this](const std::string& d) {
      asked.push_back("dir " + d);
      // Only this one directory exists, and only while choco is set.
      return choco && d == "C:\\ProgramData\\chocolatey\\lib\\orvane";
    };
    p.file_exists = [this](const std::string& f) {
      asked.push_back("file " + f);
      return std::find(files.begin(), files.end(), f) != files.end();
    };
    p.msi_setting = [this] {
      asked.push_back("msi");
      return msi;
    };
    p.executable = [this] { return exe; };
    p.home_dir = [this] { return home; };
    return p;
  }
};

TEST(HostinfoTest, PackageTypeFirstMatchingRuleWins) {
  {
    FakeSystem s;
    s.choco = true;
    s.msi = 1;
    EXPECT_EQ(PackageTypeWith(s.Probes()), "choco");
    // The directory rule matches first even though msi is 1, and the log shows that no later probe
    // ran.
    EXPECT_THAT(s.asked, ElementsAre("dir C:\\ProgramData\\chocolatey\\lib\\orvane"));
  }
  {
    FakeSystem s;
    s.msi = 1;
    s.files = {"C:\\Program Files\\Orvane\\Uninstall-Orvane.exe"};
    // A setting of 1 wins over the uninstaller file, which on its own gives "nsis".
    EXPECT_EQ(PackageTypeWith(s.Probes()), "msi");
  }
  {
    FakeSystem s;
    s.exe = "C:\\Users\\ann\\scoop\\apps\\orvane\\current\\orvane-ipn.exe";
    // With no files and no setting, the executable path under home's scoop\apps folder decides the
    // result.
    EXPECT_EQ(PackageTypeWith(s.Probes()), "scoop");
  }
  {
    FakeSystem s;
    s.msi = 2;  // only exactly 1 marks an MSI installation
    s.files = {"C:\\Program Files\\Orvane\\Uninstall-Orvane.exe"};
    EXPECT_EQ(PackageTypeWith(s.Probes()), "nsis");
    // The log shows the order of the rules: directory, then setting, then uninstaller file; a
    // setting of 2 falls through to the file check.
    EXPECT_THAT(s.asked, ElementsAre("dir C:\\ProgramData\\chocolatey\\lib\\orvane", "msi",
                                     "file C:\\Program Files\\Orvane\\Uninstall-Orvane.exe"));
  }
  {
    FakeSystem s;
    s.home = "";  // unknown home never makes every path a scoop path
    // The path has a scoop\apps segment but no home to anchor it, and nothing else matches, so the
    // result is empty.
    s.exe = "C:\\x\\scoop\\apps\\orvane\\orvane-ipn.exe";
    EXPECT_EQ(PackageTypeWith(s.Probes()), "");
  }
}

TEST(HostinfoTest, EnvTypeRequiresEveryVariableOfARuleInOrder) {
  using Vars = std::map<std::string, std::string, std::less<>>;
  struct Case {
    Vars vars;
    const char* want;
  };
  // An empty value counts as missing (PORT with empty DYNO fails), and some rules also need
  // specific text (only AWS_ECS_FARGATE, only lowercase dde). The second case holds every variable
  // of both the "kn" and "hr" rules and gets "kn", and the dde case also satisfies "repl", so an
  // earlier rule wins. The third case shows the three K_ variables alone are not enough.
  const Case cases[] = {
      {{}, ""},
      {{{"K_REVISION", "1"}, {"K_CONFIGURATION", "c"}, {"K_SERVICE", "s"}, {"PORT", "80"}, {"DYNO", "d"}},
       "kn"},
      {{{"K_REVISION", "1"}, {"K_CONFIGURATION", "c"}, {"K_SERVICE", "s"}}, ""},
      {{{"AWS_LAMBDA_FUNCTION_NAME", "f"}, {"AWS_LAMBDA_FUNCTION_VERSION", "1"},
        {"AWS_LAMBDA_INITIALIZATION_TYPE", "i"}, {"AWS_LAMBDA_RUNTIME_API", "r"}},
       "lm"},
      {{{"PORT", "80"}, {"DYNO", "web.1"}}, "hr"},
      {{{"PORT", "80"}, {"DYNO", ""}}, ""},
      {{{"APPSVC_RUN_ZIP", "1"}, {"WEBSITE_STACK", "x"}, {"WEBSITE_AUTH_AUTO_AAD", "y"}}, "az"},
      {{{"AWS_EXECUTION_ENV", "AWS_ECS_FARGATE"}}, "fg"},
      {{{"AWS_EXECUTION_ENV", "AWS_ECS_EC2"}}, ""},
      {{{"FLY_APP_NAME", "a"}, {"FLY_REGION", "r"}}, "fly"},
      {{{"KUBERNETES_SERVICE_HOST", "h"}, {"KUBERNETES_SERVICE_PORT", "443"}}, "k8s"},
      {{{"OV_HOST_ENV", "dde"}, {"REPL_OWNER", "o"}, {"REPL_SLUG", "s"}}, "dde"},
      {{{"OV_HOST_ENV", "DDE"}}, ""},
      {{{"REPL_OWNER", "o"}, {"REPL_SLUG", "s"}}, "repl"},
  };
  for (const Case& c : cases) {
    // An absent name reads as an empty string, just as an unset variable would.
    std::string got = EnvTypeWith([&](std::string_view name) {
      auto it = c.vars.find(name);
      return it == c.vars.end() ? std::string() : it->second;
    });
    EXPECT_EQ(got, c.want) << ::testing::PrintToString(c.vars);
  }
}

TEST(HostinfoTest, JsonLeavesOutEmptyMembersAndRoundTrips) {
  Hostinfo hi;
  // A default Hostinfo has only empty members, so nothing is written.
  EXPECT_EQ(ToJson(hi), "{}");
  hi.IPNVersion = "1.77.0-tabc-gdef";
  hi.OS = "windows";
  hi.OSVersion = "10.0.22621.2134";
  hi.Package = "msi";
  hi.Container = "false";
  hi.NoLogsNoSupport = true;
  hi.GoArch = "amd64";
  // Members come out in a fixed order, not the order they were set above (Container before
  // Package), and the text "false" in Container is written as a JSON boolean.
  EXPECT_EQ(ToJson(hi),
            R"({"IPNVersion":"1.77.0-tabc-gdef","OS":"windows","OSVersion":"10.0.22621.2134",)"
            R"("Container":false,"Package":"msi","NoLogsNoSupport":true,"GoArch":"amd64"})");
  auto back = FromJson(ToJson(hi));
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(*back, hi);

  // A member of the wrong JSON type is an error that names the member, while unknown members such
  // as Userspace are skipped.
  auto bad = FromJson(R"({"OSVersion": 10})");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "hostinfo: member OSVersion: want a text");
  auto unknown = FromJson(R"({"Userspace": true, "OS": "linux"})");
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(unknown->OS, "linux");
}

TEST(HostinfoTest, NewDescribesThisProcess) {
  // New reads OV_NO_LOGS_NO_SUPPORT at call time, and the variable is removed right away so the
  // second New() below sees it unset.
  ASSERT_FALSE(envknob::Setenv("OV_NO_LOGS_NO_SUPPORT", "true"));
  Hostinfo hi = New();
  ASSERT_FALSE(envknob::Unsetenv("OV_NO_LOGS_NO_SUPPORT"));
  EXPECT_EQ(hi.IPNVersion, version::Long());
  EXPECT_EQ(hi.OS, "windows");
  EXPECT_EQ(hi.OSVersion, GetOSVersion());
  EXPECT_EQ(hi.GoArch, "amd64");
  EXPECT_FALSE(hi.GoVersion.empty());
  EXPECT_FALSE(hi.Hostname.empty());
  // Hostname must be the short name, with no domain part.
  EXPECT_EQ(hi.Hostname.find('.'), std::string::npos);
  EXPECT_TRUE(hi.NoLogsNoSupport);
  EXPECT_FALSE(New().NoLogsNoSupport);  // read each time
  EXPECT_TRUE(hi.Cloud.empty());
  EXPECT_TRUE(hi.Desktop.empty());
  EXPECT_TRUE(hi.DeviceModel.empty());
}

// The installation kind is probed again while it is unknown and kept once
// known. Runs against the registry of this platform (Wine's real one).
TEST(HostinfoTest, PackageTypeIsRememberedOnlyOnceKnown) {
#ifdef _WIN32
  // On is DWORD 1, the only setting the package rules take as MSI; off removes the whole key.
  auto set_msi = [](bool on) {
    if (on) {
      base::win::UniqueHkey k;
      ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orvane IPN", 0, nullptr, 0,
                                  KEY_WRITE, nullptr, k.receive(), nullptr),
                ERROR_SUCCESS);
      DWORD one = 1;
      ASSERT_EQ(::RegSetValueExW(k.get(), L"MSI", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4),
                ERROR_SUCCESS);
    } else {
      ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orvane IPN");
      ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orvane IPN");
    }
  };
#else
  // Elsewhere the same setting lives in the in-memory registry under kSettingsKey.
  auto set_msi = [](bool on) {
    if (on) {
      winutil::memreg::SetDword(winutil::RegRoot::kLocalMachine, winutil::kSettingsKey, "MSI", 1);
    } else {
      winutil::memreg::DeleteTree(winutil::RegRoot::kLocalMachine, winutil::kSettingsKey);
    }
  };
#endif
  set_msi(false);
  // An empty result is not cached, so the next call probes again and sees the new setting.
  EXPECT_EQ(packageTypeCached(), "");
  set_msi(true);
  EXPECT_EQ(packageTypeCached(), "msi");
  set_msi(false);
  // Once "msi" has been found it is kept, even though the setting is gone.
  EXPECT_EQ(packageTypeCached(), "msi");
}

}  // namespace
}  // namespace orvane::hostinfo
