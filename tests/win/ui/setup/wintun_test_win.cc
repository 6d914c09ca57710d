// The tunnel-driver removal: the daemon first, then the driver library,
// which is loaded only from the program's folder or System32.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/windows_lean.h"
#include "setup_fixture_win.h"
#include "win/ui/setup/wintun.h"

namespace orvane::ui {
namespace {

namespace fs = std::filesystem;
using setup_test::LogLines;
using setup_test::PathText;

// A folder layout of its own per test: the program's folder, a System32
// stand-in, and a folder an attacker controls.
class WintunTest : public setup_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    program_ = dir_ / "program";
    system_ = dir_ / "system32";
    planted_ = dir_ / "planted";
    for (const fs::path* d : {&program_, &system_, &planted_}) fs::create_directories(*d);
  }
  void TearDown() override {
    ::SetEnvironmentVariableW(L"ORVANE_TEST_WINTUN_ERROR", nullptr);
    TempDirTest::TearDown();
  }
  void PutLibrary(const fs::path& dir) { fs::copy_file(setup_test::TestWintunLibrary(), dir / "wintun.dll"); }
  static std::string Calls(const fs::path& dir) { return setup_test::ReadFile(dir / "wintun-calls.log"); }

  // Runs the removal with a daemon that answers `daemon_accepts`.
  void Run(bool daemon_accepts) {
    wintun_internal::DeleteDriverWith(
        [&](const base::Logf& l) {
          ++daemon_asked_;
          base::Log(l, "daemon asked");
          return daemon_accepts;
        },
        PathText(program_), PathText(system_), log_.Logf(), driver_log_.Logf());
  }

  fs::path program_;
  fs::path system_;
  fs::path planted_;
  LogLines log_;
  LogLines driver_log_;
  int daemon_asked_ = 0;
};

TEST_F(WintunTest, DaemonThatAcceptsLeavesTheLibraryAlone) {
  PutLibrary(program_);
  Run(true);
  EXPECT_EQ(daemon_asked_, 1);
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"daemon asked"});
  EXPECT_EQ(Calls(program_), "");
}

TEST_F(WintunTest, LibraryFromTheProgramFolderDeletesTheDriverWithItsMessagesLogged) {
  PutLibrary(program_);
  PutLibrary(system_);
  Run(false);
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{"daemon asked", "Removing wintun driver...", "Uninstall: <nil>"}));
  EXPECT_EQ(driver_log_.lines(), std::vector<std::string>{"wintun: deleting the driver"});
  EXPECT_EQ(Calls(program_), "WintunSetLogger(set)\nWintunDeleteDriver\nWintunSetLogger(null)\n");
  EXPECT_EQ(Calls(system_), "") << "the program's folder comes first";
  EXPECT_EQ(::GetModuleHandleW(L"wintun.dll"), nullptr) << "the library is released again";
}

TEST_F(WintunTest, LibraryFromSystem32WhenTheProgramFolderHasNone) {
  PutLibrary(system_);
  ::SetEnvironmentVariableW(L"ORVANE_TEST_WINTUN_ERROR", std::to_wstring(ERROR_NOT_FOUND).c_str());
  Run(false);
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{"daemon asked", "Removing wintun driver...",
                                                    base::Sprintf("Uninstall: %v", base::win::ErrnoError(ERROR_NOT_FOUND))}));
  EXPECT_EQ(Calls(system_), "WintunSetLogger(set)\nWintunDeleteDriver\nWintunSetLogger(null)\n");
}

TEST_F(WintunTest, PlantedLibraryInTheWorkingFolderOrOnPathIsNeverLoaded) {
  PutLibrary(planted_);
  wchar_t old_cwd[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, old_cwd);
  wchar_t old_path[8192];
  const DWORD old_path_len = ::GetEnvironmentVariableW(L"PATH", old_path, 8192);
  ASSERT_TRUE(::SetCurrentDirectoryW(planted_.c_str()));
  const std::wstring path = planted_.wstring() + L";" + std::wstring(old_path, old_path_len);
  ::SetEnvironmentVariableW(L"PATH", path.c_str());
  Run(false);
  ::SetCurrentDirectoryW(old_cwd);
  ::SetEnvironmentVariableW(L"PATH", std::wstring(old_path, old_path_len).c_str());

  EXPECT_EQ(log_.lines(),
            (std::vector<std::string>{"daemon asked",
                                      base::Sprintf("No wintun driver uninstall needed; prior wintun.dll not present: %v",
                                                    base::win::ErrnoError(ERROR_MOD_NOT_FOUND))}));
  EXPECT_EQ(Calls(planted_), "");
  EXPECT_EQ(::GetModuleHandleW(L"wintun.dll"), nullptr);
}

TEST_F(WintunTest, LibraryWithoutTheEntryPointsIsReported) {
  // Any DLL will do: the helper program is not a driver library.
  fs::copy_file(setup_test::HelperProgram(), program_ / "wintun.dll");
  Run(false);
  ASSERT_EQ(log_.lines().size(), 3u);
  EXPECT_EQ(log_.lines()[1], "Removing wintun driver...");
  EXPECT_TRUE(log_.lines()[2].starts_with("Uninstall: wintun.dll lacks the driver entry points: ")) << log_.lines()[2];
}

}  // namespace
}  // namespace orvane::ui
