// /rmbundle against the real registry (both views) and a test bundle of ours
// that records how it was called.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "setup_fixture_win.h"
#include "win/ui/setup/rmbundle.h"

namespace orvane::ui {
namespace {

namespace fs = std::filesystem;
using base::win::UniqueHandle;
using base::win::UniqueHkey;
using setup_test::LogLines;
using setup_test::PathText;

// The upgrade code in braced form. Tests pass it as given, with lower-case digits, and with its
// braces or a digit removed.
constexpr const char* kCode = "{6F1C2A3B-1111-4D2E-8A9B-0C1D2E3F4A5B}";
// Opened under HKEY_LOCAL_MACHINE with the Entry's WOW64 view flag added.
constexpr const wchar_t* kUninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// One registration: which values it has.
struct Entry {
  std::wstring name;                       // subkey name after the test prefix
  std::vector<std::wstring> codes;         // BundleUpgradeCode strings
  bool cache_path = true;                  // BundleCachePath present
  bool quiet = true;                       // QuietUninstallString present
  int exit_code = 0;                       // what the bundle exits with
  // Registrations default to the 32-bit view, the only view the verb reads according to the 64-bit
  // test.
  REGSAM view = KEY_WOW64_32KEY;
};

class RmBundleTest : public setup_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The pid in the prefix keeps parallel runs from colliding, and lets TearDown delete exactly
    // what this run made.
    prefix_ = L"OrvaneSetupTest-" + std::to_wstring(::GetCurrentProcessId()) + L"-";
    // The blank in the file name checks that the stored command's quoting survives.
    bundle_ = dir_ / "bundle cache.exe";
    fs::copy_file(setup_test::HelperProgram(), bundle_);
  }
  void TearDown() override {
    // Each key is deleted in the view it was created in. A view that can't be opened is skipped
    // silently.
    for (auto& [view, name] : created_) {
      UniqueHkey key;
      if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstall, 0, KEY_ALL_ACCESS | view, key.receive()) == ERROR_SUCCESS) {
        ::RegDeleteKeyW(key.get(), name.c_str());
      }
    }
    TempDirTest::TearDown();
  }

  fs::path Record(const Entry& e) const { return dir_ / (e.name + L".record"); }
  // The command line stored for e, with blanks and quotes to keep as they are.
  std::wstring QuietCommand(const Entry& e) const {
    // The double blank before --record must reach the bundle unchanged, which proves the stored
    // command line is run exactly as stored.
    return L"\"" + bundle_.wstring() + L"\" bundle /quiet  --record \"" + Record(e).wstring() + L"\" --exit " +
           std::to_wstring(e.exit_code);
  }

  void Register(const Entry& e) {
    const std::wstring name = prefix_ + e.name;
    UniqueHkey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kUninstall) + L"\\" + name).c_str(), 0, nullptr, 0,
                                KEY_ALL_ACCESS | e.view, nullptr, key.receive(), nullptr),
              ERROR_SUCCESS);
    // Recorded before any value is written, so a failing SetValue still leaves the key for
    // TearDown.
    created_.emplace_back(e.view, name);
    std::wstring multi;
    // REG_MULTI_SZ layout: each string ends with its own NUL, then one more NUL ends the list. Two
    // codes give "c\0c\0\0", and no codes give just "\0".
    for (const std::wstring& c : e.codes) multi += c + L'\0';
    multi += L'\0';
    SetValue(key.get(), L"BundleUpgradeCode", REG_MULTI_SZ, multi);
    if (e.cache_path) SetValue(key.get(), L"BundleCachePath", REG_SZ, bundle_.wstring() + L'\0');
    if (e.quiet) SetValue(key.get(), L"QuietUninstallString", REG_SZ, QuietCommand(e) + L'\0');
  }
  static void SetValue(HKEY key, const wchar_t* name, DWORD type, const std::wstring& data) {
    // The size has no +1 because callers already append the terminators.
    ASSERT_EQ(::RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                               static_cast<DWORD>(data.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  // What the bundle of e recorded: its command line, or "" when it never ran.
  std::string Ran(const Entry& e) const { return setup_test::ReadFile(Record(e)); }

  std::wstring prefix_;
  fs::path bundle_;
  std::vector<std::pair<REGSAM, std::wstring>> created_;
};

// The wide form of kCode, as it is written into BundleUpgradeCode.
const std::wstring kWCode = base::Utf8ToWide(kCode);

TEST_F(RmBundleTest, RefusesMissingOrMalformedUpgradeCodes) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // No argument at all, the code without braces, and the code one digit short. Each case logs
  // exactly one line and runs nothing.
  const Case cases[] = {
      {{}, "Must at least provide an argument containing the GUID upgrade code"},
      {{"6F1C2A3B-1111-4D2E-8A9B-0C1D2E3F4A5B"},
       "Error parsing upgrade code: invalid upgrade code \"6F1C2A3B-1111-4D2E-8A9B-0C1D2E3F4A5B\""},
      {{"{6F1C2A3B-1111-4D2E-8A9B-0C1D2E3F4A5}"},
       "Error parsing upgrade code: invalid upgrade code \"{6F1C2A3B-1111-4D2E-8A9B-0C1D2E3F4A5}\""},
  };
  for (const Case& c : cases) {
    LogLines log;
    doRmBundle(log.Logf(), c.args);
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
  }
}

TEST_F(RmBundleTest, RunsTheQuietUninstallOfTheOnlyExactMatchIn32BitView) {
  const Entry two_codes{L"A-two-codes", {kWCode, kWCode}};
  const Entry bad_code{L"B-bad-code", {L"not-a-guid"}};
  const Entry other{L"C-other", {L"{00000000-1111-4D2E-8A9B-0C1D2E3F4A5B}"}};
  const Entry no_quiet{L"D-no-quiet", {kWCode}, true, false};
  const Entry good{L"E-good", {kWCode}};
  const Entry later{L"F-later", {kWCode}};
  // In one run, B logs a parse error and D logs its missing quiet command. A, which lists the code
  // twice, C, which has another code, and F, registered after E with the same single code, are
  // never run. Only E is.
  for (const Entry* e : {&two_codes, &bad_code, &other, &no_quiet, &good, &later}) Register(*e);

  LogLines log;
  // Lower-case digits name the same code.
  doRmBundle(log.Logf(), {"{6f1c2a3b-1111-4d2e-8a9b-0c1d2e3f4a5b}", "not-a-pid", "ignored"});
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "Error parsing checkUpgradeCode: invalid upgrade code \"not-a-guid\"",
                base::Sprintf("Reading string value %q failed: %v", "QuietUninstallString",
                              base::win::ErrnoError(ERROR_FILE_NOT_FOUND)),
                "Error parsing waitPID: invalid process id \"not-a-pid\"",
            }));
  EXPECT_EQ(Ran(good), base::WideToUtf8(QuietCommand(good))) << "run with its command line exactly as stored";
  for (const Entry* e : {&two_codes, &other, &no_quiet, &later}) EXPECT_EQ(Ran(*e), "") << base::WideToUtf8(e->name);
}

TEST_F(RmBundleTest, NoMatchOrA64BitOnlyRegistrationIsInvalid) {
  // Registered only in the 64-bit view, so the 32-bit search finds nothing.
  Register(Entry{L"A-64", {kWCode}, true, true, 0, KEY_WOW64_64KEY});
  LogLines log;
  doRmBundle(log.Logf(), {kCode});
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Bundle removal command is invalid"});
  EXPECT_EQ(Ran(Entry{L"A-64"}), "");

  // Now a 32-bit match exists, but without BundleCachePath, which is logged before the command is
  // declared invalid.
  Register(Entry{L"B-no-cache", {kWCode}, false, true});
  LogLines missing_cache;
  doRmBundle(missing_cache.Logf(), {kCode});
  EXPECT_EQ(missing_cache.lines(),
            (std::vector<std::string>{base::Sprintf("Reading string value %q failed: %v", "BundleCachePath",
                                                    base::win::ErrnoError(ERROR_FILE_NOT_FOUND)),
                                      "Bundle removal command is invalid"}));
}

TEST_F(RmBundleTest, FailingBundleAndMissingWaitProcessAreLogged) {
  const Entry failing{L"A-failing", {kWCode}, true, true, 3};
  // The bundle is registered to exit with status 3.
  Register(failing);
  LogLines log;
  // Process ids are multiples of 4; 3 is never in use.
  doRmBundle(log.Logf(), {kCode, "3"});
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             base::Sprintf("Process 3 not found: %v", base::win::ErrnoError(ERROR_INVALID_PARAMETER)),
                             "Bundle execution failed: exit status 3"}));
  // A record file shows the bundle did run, even though the wait pid was missing and the exit
  // status was nonzero.
  EXPECT_NE(Ran(failing), "");
}

TEST_F(RmBundleTest, WaitsForTheGivenProcessBeforeRunningTheBundle) {
  const Entry good{L"A-good", {kWCode}};
  Register(good);
  const fs::path sleeper = dir_ / "installer.exe";
  fs::copy_file(setup_test::HelperProgram(), sleeper);
  std::wstring cmd = L"\"" + sleeper.wstring() + L"\" sleep";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(::CreateProcessW(sleeper.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // Both handles are owned, so they close even if an assertion returns early.
  UniqueHandle thread(pi.hThread);
  UniqueHandle process(pi.hProcess);

  LogLines log;
  // The verb blocks on the sleeper, so it runs on its own thread while this thread checks and then
  // ends the sleeper.
  std::thread verb([&] { doRmBundle(log.Logf(), {kCode, std::to_string(pi.dwProcessId)}); });
  // Having run already would be a fault; not having run proves little.
  EXPECT_EQ(Ran(good), "") << "ran before the process exited";
  ::TerminateProcess(process.get(), 0);
  // Joining after the terminate means the bundle has finished and written its record.
  verb.join();
  // A clean wait and a zero exit leave no lines at all.
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
  EXPECT_EQ(Ran(good), base::WideToUtf8(QuietCommand(good)));
}

}  // namespace
}  // namespace orvane::ui
