// The steps of /install and /uninstall under Wine: the PATH edit against the
// real registry with the settings broadcast, closing programs by process
// list, deleting executables, and the tray restart in the desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/fake_clock.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "setup_fixture_win.h"
#include "win/ui/setup/install.h"
#include "win/ui/setup/install_internal.h"

namespace orvane::ui {
namespace {

namespace fs = std::filesystem;
using namespace install_internal;
using base::win::UniqueHandle;
using base::win::UniqueHkey;
using setup_test::LogLines;
using setup_test::TempDirTest;

// ---- PATH -----------------------------------------------------------------

// Records the WM_SETTINGCHANGE broadcasts that reach a top-level window of
// the test's thread (a broadcast to the sender's own thread is delivered
// inside SendMessageTimeout).
class SettingChangeWatcher {
 public:
  // Creates a 1x1 top-level window and stores this in GWLP_USERDATA, so the static WndProc can
  // reach the instance that owns the window.
  SettingChangeWatcher() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &WndProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OrvaneSetupTestWatcher";
    ::RegisterClassW(&wc);
    hwnd_.reset(::CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr,
                                  wc.hInstance, nullptr));
    ::SetWindowLongPtrW(hwnd_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  // The lParam text of each WM_SETTINGCHANGE in arrival order, or "<null>" when lParam was zero.
  // The broadcast the tests expect carries "Environment".
  std::vector<std::string> seen;

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    auto* self = reinterpret_cast<SettingChangeWatcher*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages that arrive while CreateWindowExW runs, before SetWindowLongPtrW, find no pointer
    // yet, so self is checked before use.
    if (msg == WM_SETTINGCHANGE && self) {
      self->seen.push_back(lp ? base::WideToUtf8(reinterpret_cast<const wchar_t*>(lp)) : "<null>");
    }
    // Every message, recorded or not, still goes to DefWindowProcW so that creation, destruction
    // and the broadcast itself are handled normally.
    return ::DefWindowProcW(hwnd, msg, wp, lp);
  }
  base::win::UniqueHwnd hwnd_;
};

// Works on a private subkey under HKCU rather than the real Environment key. UpdatePathIn takes
// the root and the subkey, so the user's PATH is never touched.
class PathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test runs from sharing one key.
    subkey_ = L"Software\\OrvaneSetupTest\\Environment-" + std::to_wstring(::GetCurrentProcessId());
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, subkey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                key_.receive(), nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    // The handle is closed before the tree is deleted. Deleting the common parent also clears keys
    // that earlier runs left behind.
    key_.reset();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\OrvaneSetupTest");
  }
  void SetPath(const std::wstring& text, DWORD type) {
    // The byte count includes the terminator: "C:\A" is 4 characters plus the terminator, which
    // gives 10 bytes.
    ASSERT_EQ(::RegSetValueExW(key_.get(), L"Path", 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  std::pair<DWORD, std::wstring> GetPath() {
    DWORD type = 0;
    wchar_t buf[1024] = {};
    DWORD size = sizeof(buf);
    EXPECT_EQ(::RegQueryValueExW(key_.get(), L"Path", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
              ERROR_SUCCESS);
    // RegQueryValueExW reports the size in bytes including the stored terminator. "C:\A" comes
    // back as 10 bytes, which is 5 wchar_t, so the string keeps its trailing L'\0' and the
    // expected after values end with one.
    return {type, std::wstring(buf, size / sizeof(wchar_t))};
  }
  // Runs the edit against the fixture's subkey and collects its log lines into log.
  pathUpdate Update(pathEdit edit, LogLines& log) { return UpdatePathIn(HKEY_CURRENT_USER, subkey_, edit, log.Logf()); }

  std::wstring subkey_;
  UniqueHkey key_;
};

TEST_F(PathTest, EditsEachFormAndBroadcastsOnlyARealChange) {
  struct Case {
    const char* name;
    std::wstring before;
    DWORD type;
    pathEdit edit;
    std::vector<std::string> lines;
    std::wstring after;  // stored text, with its terminator
    DWORD after_type;
  };
  // The entry starts with the separator, so appending it to a before value gives the expected
  // joined path directly.
  const std::wstring entry = L";%PROGRAMFILES(X86)%\\Orvane IPN";
  const Case cases[] = {
      {"entry added", L"C:\\A", REG_EXPAND_SZ, pathEdit::add,
       {"Path was: `C:\\A`", "Updating Path to `C:\\A;%PROGRAMFILES(X86)%\\Orvane IPN`"},
       L"C:\\A" + entry + L'\0', REG_EXPAND_SZ},
      {"trailing separator not doubled", L"C:\\A;", REG_EXPAND_SZ, pathEdit::add,
       {"Path was: `C:\\A;`", "Updating Path to `C:\\A;%PROGRAMFILES(X86)%\\Orvane IPN`"},
       L"C:\\A" + entry + L'\0', REG_EXPAND_SZ},
      {"plain string written back expandable", L"C:\\A", REG_SZ, pathEdit::add,
       {"Path was: `C:\\A`", "Updating Path to `C:\\A;%PROGRAMFILES(X86)%\\Orvane IPN`"},
       L"C:\\A" + entry + L'\0', REG_EXPAND_SZ},
      {"entry present: left alone", L"C:\\A" + entry, REG_SZ, pathEdit::add,
       {"Path was: `C:\\A;%PROGRAMFILES(X86)%\\Orvane IPN`", "Path doesn't need changes."},
       L"C:\\A" + entry + L'\0', REG_SZ},
      {"entry twice removed", L"C:\\A" + entry + L";C:\\B" + entry, REG_EXPAND_SZ, pathEdit::remove,
       {"Path was: `C:\\A;%PROGRAMFILES(X86)%\\Orvane IPN;C:\\B;%PROGRAMFILES(X86)%\\Orvane IPN`",
        "Updating Path to `C:\\A;C:\\B`"},
       std::wstring(L"C:\\A;C:\\B") + L'\0', REG_EXPAND_SZ},
      {"nothing to remove", L"C:\\A", REG_SZ, pathEdit::remove,
       {"Path was: `C:\\A`", "Path doesn't need changes."}, std::wstring(L"C:\\A") + L'\0', REG_SZ},
      {"back-quote printed quoted", L"C:\\x`y", REG_EXPAND_SZ, pathEdit::remove,
       {"Path was: \"C:\\\\x`y\"", "Path doesn't need changes."}, std::wstring(L"C:\\x`y") + L'\0',
       REG_EXPAND_SZ},
  };
  // All cases share one key, and SetPath replaces both the value and its type each time. The
  // "entry present" case shows that a REG_SZ value keeps its type when nothing is written, while a
  // write always stores REG_EXPAND_SZ.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPath(c.before, c.type);
    // A new watcher for each case, so seen holds only that case's broadcasts.
    SettingChangeWatcher watcher;
    LogLines log;
    pathUpdate r = Update(c.edit, log);
    EXPECT_FALSE(r.fatal) << r.fatal.message();
    EXPECT_FALSE(r.err) << r.err.message();
    EXPECT_EQ(log.lines(), c.lines);
    EXPECT_EQ(GetPath(), std::make_pair(c.after_type, c.after));
    // The last expected line decides the broadcast. "Updating …" means the value was rewritten and
    // exactly one "Environment" broadcast must arrive. "Path doesn't need changes." means none may
    // arrive.
    const bool changed = c.lines.back().starts_with("Updating");
    EXPECT_EQ(watcher.seen, changed ? std::vector<std::string>{"Environment"} : std::vector<std::string>{});
  }
}

TEST_F(PathTest, UnreadablePathIsFatalBeforeAnyLine) {
  // One log is shared by all three failures, so the final check shows that none of them printed
  // even the "Path was" line.
  LogLines log;
  // The key exists but has no Path value yet, which gives ERROR_FILE_NOT_FOUND.
  pathUpdate missing_value = Update(pathEdit::add, log);
  EXPECT_EQ(base::OsCode(missing_value.fatal), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));

  SetPath(L"C:\\A", REG_SZ);
  // The value exists now, but the function is pointed at a subkey that doesn't, which also gives
  // ERROR_FILE_NOT_FOUND.
  pathUpdate missing_key = UpdatePathIn(HKEY_CURRENT_USER, subkey_ + L"\\missing", pathEdit::add, log.Logf());
  EXPECT_EQ(base::OsCode(missing_key.fatal), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));

  const DWORD number = 7;
  // A 4-byte REG_DWORD: the value is readable but isn't text, so it has to be rejected before any
  // line is logged.
  ASSERT_EQ(::RegSetValueExW(key_.get(), L"Path", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
            ERROR_SUCCESS);
  EXPECT_TRUE(Update(pathEdit::add, log).fatal) << "a PATH that is not text";
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// ---- closing programs ----------------------------------------------------

class KillTest : public TempDirTest {
 protected:
  // Each helper is ended with exit code 9 and waited on for up to 5 s before the handles are
  // released. Clearing handles_ closes them, so this order keeps the raw copies in started_ valid
  // while they are in use.
  void TearDown() override {
    // A copy left running would hold the test's output pipe open.
    for (HANDLE h : started_) ::TerminateProcess(h, 9);
    for (HANDLE h : started_) ::WaitForSingleObject(h, 5000);
    started_.clear();
    handles_.clear();
    TempDirTest::TearDown();
  }
  // The helper under `name` in the test folder, started `count` times to sleep.
  std::vector<HANDLE> StartSleepers(const std::wstring& name, int count) {
    // copy_file fails if the file already exists, so each name is used once per test.
    const fs::path exe = dir_ / name;
    fs::copy_file(setup_test::HelperProgram(), exe);
    std::vector<HANDLE> out;
    for (int i = 0; i < count; ++i) {
      // The path is quoted because dir_ contains a blank.
      std::wstring cmd = L"\"" + exe.wstring() + L"\" sleep";
      STARTUPINFOW si{};
      si.cb = sizeof(si);
      PROCESS_INFORMATION pi{};
      // The thread handle is closed at once. The process handle is owned by handles_, kept in
      // started_ for TearDown, and returned to the caller.
      EXPECT_TRUE(::CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
      ::CloseHandle(pi.hThread);
      handles_.emplace_back(pi.hProcess);
      started_.push_back(pi.hProcess);
      out.push_back(pi.hProcess);
    }
    return out;
  }

 private:
  std::vector<UniqueHandle> handles_;
  std::vector<HANDLE> started_;
};

TEST_F(KillTest, TerminatesEveryCopyByFileNameWithoutCaseAndWaitsUntilGone) {
  // A name of its own, so that no tray program of another test is touched.
  const std::vector<HANDLE> victims = StartSleepers(L"orvane-setup-victim.exe", 2);
  LogLines log;
  // An upper-case name against lower-case files shows that names are matched without regard to
  // case.
  base::Error err = KillAllProcessesNamed("ORVANE-Setup-Victim.exe", base::RealClock(), log.Logf());
  ASSERT_FALSE(err) << err.message();

  std::set<std::string> killed;
  for (HANDLE h : victims) {
    ASSERT_EQ(::WaitForSingleObject(h, 0), WAIT_OBJECT_0) << "still running";
    DWORD code = 0;
    ::GetExitCodeProcess(h, &code);
    // Exit code 1 tells the kill under test apart from TearDown's 9, and the zero-timeout wait
    // already showed the process is gone.
    EXPECT_EQ(code, 1u);
    // A set, because the two copies may be killed in either order.
    killed.insert(base::Sprintf("Killed pid %d (%q).", ::GetProcessId(h), "orvane-setup-victim.exe"));
  }
  const std::vector<std::string> lines = log.lines();
  // At least the two kill lines plus the closing line.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.begin() + 2), killed);
  EXPECT_EQ(lines.back(), "Old processes gone.");
  // Between them, only the checks that found a copy still exiting.
  for (size_t i = 2; i + 1 < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with("Old process ")) << lines[i];
}

TEST_F(KillTest, LeavesItselfAloneAndReportsNothingRunning) {
  // The verb runs as orvane-ipn.exe itself; here the test binary's own name.
  wchar_t self[MAX_PATH];
  // n is the number of characters copied, which is used to build the name without relying on a
  // terminator.
  const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::string own_name = setup_test::PathText(fs::path(std::wstring(self, n)).filename());
  LogLines log;
  // The only process with this name is the test itself, so a single "nothing running" line shows
  // that the caller's own process is skipped and not killed.
  base::Error err = KillAllProcessesNamed(own_name, base::RealClock(), log.Logf());
  EXPECT_FALSE(err) << err.message();
  EXPECT_EQ(log.lines(), std::vector<std::string>{"No old processes running."});
}

// ---- deleting executables ------------------------------------------------

// A clock whose sleeps pass at once, calling a hook at each.
class StepClock : public base::Clock {
 public:
  base::Time Now() override { return fake_.Now(); }
  std::chrono::steady_clock::time_point SteadyNow() override { return fake_.SteadyNow(); }
  // Sleeps pass at once: each one is counted, runs the hook and moves the fake time forward by d.
  // A retry loop therefore sees its full deadline elapse without real waiting.
  bool Sleep(const base::Context&, base::Duration d) override {
    ++sleeps;
    if (on_sleep) on_sleep();
    fake_.Advance(d);
    return true;
  }
  std::unique_ptr<base::Timer> AfterFunc(base::Duration d, std::function<void()> fn) override {
    return fake_.AfterFunc(d, std::move(fn));
  }
  // The number of Sleep calls, which the delete tests use to count retries.
  int sleeps = 0;
  std::function<void()> on_sleep;

 private:
  base::FakeClock fake_;
};

class DeleteTest : public TempDirTest {
 protected:
  fs::path Touch(const char* name) {
    const fs::path p = dir_ / name;
    // A one-byte file, enough to exist and to be locked.
    std::ofstream(p) << "x";
    return p;
  }
  // Holds the file open without sharing deletion, as a running image does.
  static UniqueHandle Lock(const fs::path& p) {
    // Sharing only FILE_SHARE_READ denies delete access, so removal fails with
    // ERROR_SHARING_VIOLATION until the handle closes.
    return UniqueHandle(::CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  }
};

TEST_F(DeleteTest, MissingFileIsSuccessAndPresentFileGoes) {
  StepClock clock;
  // Nothing exists at this path yet, and a missing file counts as already removed.
  EXPECT_FALSE(DeleteExecutableWith(setup_test::PathText(dir_ / "orvaned.exe"), clock));
  const fs::path p = Touch("orvane-ipn.exe");
  EXPECT_FALSE(DeleteExecutableWith(setup_test::PathText(p), clock));
  EXPECT_FALSE(fs::exists(p));
  // Neither call retried, so no sleep happened.
  EXPECT_EQ(clock.sleeps, 0);
}

TEST_F(DeleteTest, LockedFileIsRetriedForTwoSecondsThenReported) {
  const fs::path p = Touch("orvane-ipn.exe");
  UniqueHandle lock = Lock(p);
  ASSERT_TRUE(lock.valid());
  StepClock clock;
  base::Error err = DeleteExecutableWith(setup_test::PathText(p), clock);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), base::Sprintf("removing %s failed: %v", setup_test::PathText(p), err.cause()));
  EXPECT_EQ(base::OsCode(err), static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
  // 2 s divided into 100 ms sleeps gives 20 sleeps before the error is returned.
  EXPECT_EQ(clock.sleeps, 20) << "every 100 ms until 2 s have passed";
  EXPECT_TRUE(fs::exists(p));
}

TEST_F(DeleteTest, FileReleasedDuringTheRetriesIsDeleted) {
  const fs::path p = Touch("orvane-ipn.exe");
  UniqueHandle lock = Lock(p);
  StepClock clock;
  // The hook releases the lock during the first sleep, so the second attempt succeeds and exactly
  // one sleep is counted.
  clock.on_sleep = [&] { lock.reset(); };
  EXPECT_FALSE(DeleteExecutableWith(setup_test::PathText(p), clock));
  EXPECT_FALSE(fs::exists(p));
  EXPECT_EQ(clock.sleeps, 1);
}

TEST_F(DeleteTest, BothExecutablesAreTriedWhateverHappensToTheFirst) {
  const fs::path gui = Touch("orvane-ipn.exe");
  const fs::path daemon = Touch("orvaned.exe");
  const fs::path other = Touch("wintun.dll");
  UniqueHandle lock = Lock(gui);
  StepClock clock;
  LogLines log;
  // With the interface locked, only that deletion fails and produces one prefixed line. The daemon
  // is still removed and the unrelated DLL is left alone.
  DeleteExecutablesIn(setup_test::PathText(dir_), clock, log.Logf());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("deleteExecutable: removing " + setup_test::PathText(gui) + " failed: "))
      << log.lines()[0];
  EXPECT_FALSE(fs::exists(daemon));
  EXPECT_TRUE(fs::exists(other)) << "only the two executables are deleted";

  // Again, with the daemon already gone: nothing to report.
  lock.reset();
  LogLines again;
  // The same clock is reused, and its sleep count is not checked here. The daemon is already
  // missing, which counts as success, so no line is logged.
  DeleteExecutablesIn(setup_test::PathText(dir_), clock, again.Logf());
  EXPECT_EQ(again.lines(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(gui));
}

// ---- restarting the tray program -----------------------------------------

using RunGUITest = TempDirTest;

TEST_F(RunGUITest, WithoutADesktopShellTheRestartIsSkipped) {
  LogLines log;
  // The finder fails, so nothing is started and the three lines end with the skip.
  RunGUIAsLoggedInUserWith([]() -> base::Result<uint32_t> { return base::Fail(base::Error("no Shell process is present")); },
                           setup_test::PathText(dir_), log.Logf());
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Running GUI as logged in user...",
                                                   "Failed to find desktop: no Shell process is present",
                                                   "Skipping GUI restart"}));
}

TEST_F(RunGUITest, StartsTheTrayProgramBesideItAsChildOfTheDesktopProcess) {
  // Started without arguments, the helper writes "parent=<pid>" next to itself as "<path>.started"
  // and exits.
  fs::copy_file(setup_test::HelperProgram(), dir_ / "orvane-ipn.exe");
  // The test process stands in for the desktop shell.
  const uint32_t desktop = ::GetCurrentProcessId();
  LogLines log;
  RunGUIAsLoggedInUserWith([&]() -> base::Result<uint32_t> { return desktop; }, setup_test::PathText(dir_),
                           log.Logf());
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Running GUI as logged in user...",
                                                   base::Sprintf("Found desktop process with pid of %v", desktop)}));
  const fs::path started = dir_ / "orvane-ipn.exe.started";
  // The child is a separate process with nothing to wait on, so the file is polled for.
  ASSERT_TRUE(setup_test::WaitForFile(started));
  // The recorded parent equals the test's pid, which shows the program was started as a child of
  // the process the finder returned.
  EXPECT_EQ(setup_test::ReadFile(started), base::Sprintf("parent=%d", desktop));
}

TEST_F(RunGUITest, MissingTrayProgramOrOwnPathIsLogged) {
  LogLines log;
  // dir_ has no orvane-ipn.exe, so the third line carries ERROR_FILE_NOT_FOUND.
  RunGUIAsLoggedInUserWith([]() -> base::Result<uint32_t> { return ::GetCurrentProcessId(); },
                           setup_test::PathText(dir_), log.Logf());
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(log.lines()[2], base::Sprintf("Failed to start GUI: %v", base::win::ErrnoError(ERROR_FILE_NOT_FOUND)));

  LogLines no_path;
  // A failed Result for the program's own path is reported after the desktop lines, in place of
  // starting anything.
  RunGUIAsLoggedInUserWith([]() -> base::Result<uint32_t> { return ::GetCurrentProcessId(); },
                           base::Fail(base::Error("no path here")), no_path.Logf());
  ASSERT_EQ(no_path.lines().size(), 3u);
  EXPECT_EQ(no_path.lines()[2], "Failed to find the program's own path: no path here");
}

}  // namespace
}  // namespace orvane::ui
