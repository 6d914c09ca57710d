// The harness drives its own small tray program (e2e_harness_tray) through
// the stand-in tray, its popup menus and its message box.
#include "base/win/windows_lean.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <vector>

#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "e2e/win32/icon_match.h"
#include "e2e/win32/msgbox.h"
#include "e2e/win32/popup_menu.h"
#include "e2e/win32/process.h"
#include "e2e/win32/tray_shell.h"

namespace orvane::e2e::win32 {
namespace {

constexpr char kToolTip[] = "Harness: Connected. Right click for options.";
// The text DescribeMenu produces: one line per item, two spaces of indent for submenu items,
// bracketed flags and "----" for separators.
constexpr char kMenu[] =
    "Harness tray 1.0 [disabled]\n"
    "----\n"
    "&Preferences [submenu]\n"
    "  Use &DNS settings\n"
    "  Allow &incoming connections [checked]\n"
    "Ask a &question\n"
    "Show &tunnel picture\n"
    "----\n"
    "E&xit\n";

std::wstring TrayProgram() { return BuildTreePath(L"bin\\e2e_harness_tray.exe"); }

class HarnessTest : public ::testing::Test {
 protected:
  // The tray is started before the program so that the program's first icon calls reach it.
  void SetUp() override {
    auto tray = StandInTray::Start();
    ASSERT_TRUE(tray) << tray.error().message();
    tray_ = std::move(*tray);
    auto program = Process::Start(TrayProgram());
    ASSERT_TRUE(program) << program.error().message();
    program_ = std::move(*program);
    // Waiting for "ready" before watching for the icon keeps start-up time out of the icon wait.
    base::Error err = program_->WaitForLine("ready");
    ASSERT_FALSE(err) << err.message();
    // The wait ends only when the icon is visible, has shown a balloon and was registered with
    // version 4.
    auto icon = tray_->WaitForIcon(pid(), [](const ShellIcon& i) {
      return !i.hidden && i.balloon.has_value() && i.version == NOTIFYICON_VERSION_4;
    });
    ASSERT_TRUE(icon) << icon.error().message();
    icon_ = *icon;
  }

  void TearDown() override {
    // Resetting the Process ends the program; the program is reset before the tray so that it
    // never outlives the window it registered with.
    program_.reset();  // ends the program if a test left it running
    tray_.reset();
  }

  DWORD pid() const { return program_->pid(); }

  // Right-clicks the icon and reads the popup menu back.
  std::vector<MenuItem> OpenMenu() {
    // Each failure is reported with ADD_FAILURE and an empty menu is returned, so callers keep
    // going and their own checks fail.
    if (base::Error err = tray_->RightClick(icon_)) {
      ADD_FAILURE() << err.message();
      return {};
    }
    auto window = WaitForPopupMenu(pid());
    if (!window) {
      ADD_FAILURE() << window.error().message();
      return {};
    }
    auto items = ReadPopupMenu(*window);
    if (!items) {
      ADD_FAILURE() << items.error().message();
      return {};
    }
    return *items;
  }

  // The items read back are not used; ChooseMenuItem reports whether the path was found in the
  // open menu.
  void Choose(std::string_view path) {
    OpenMenu();
    base::Error err = ChooseMenuItem(pid(), path);
    ASSERT_FALSE(err) << err.message();
  }

  void ExpectLine(const std::string& line) {
    base::Error err = program_->WaitForLine(line);
    EXPECT_FALSE(err) << err.message();
  }

  std::string AnchorText() const {
    // The click position the tray reports, formatted as "x,y" to match the program's mouse lines.
    return std::to_string(tray_->anchor().x) + "," + std::to_string(tray_->anchor().y);
  }

  std::unique_ptr<StandInTray> tray_;
  std::unique_ptr<Process> program_;
  ShellIcon icon_;
};

TEST_F(HarnessTest, ShellSeesToolTipPictureVisibilityAndBalloon) {
  EXPECT_EQ(icon_.tool_tip, kToolTip);
  EXPECT_TRUE(icon_.show_tip);
  EXPECT_FALSE(icon_.hidden);
  EXPECT_EQ(icon_.version, static_cast<uint32_t>(NOTIFYICON_VERSION_4));
  EXPECT_EQ(icon_.callback_message, static_cast<uint32_t>(WM_APP + 1));
  ASSERT_TRUE(icon_.has_guid);
  EXPECT_EQ(icon_.guid.Data1, 0x6B0A1E52u);

  auto group = MatchIconGroup(TrayProgram(), icon_.picture);
  ASSERT_TRUE(group) << group.error().message();
  EXPECT_EQ(*group, 2);

  ASSERT_TRUE(icon_.balloon);
  EXPECT_EQ(icon_.balloon->title, "Harness balloon");
  EXPECT_EQ(icon_.balloon->text, "Click this notification.");
  EXPECT_EQ(icon_.balloon->flags, static_cast<uint32_t>(NIIF_NONE));
  EXPECT_EQ(icon_.balloons_shown, 1);

  // The shell refused the removal of a stale icon before accepting the add.
  auto calls = tray_->Calls();
  // The program first removes any earlier icon, which the shell refuses, and only then adds its
  // own.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].message, static_cast<uint32_t>(NIM_DELETE));
  EXPECT_FALSE(calls[0].accepted);
  EXPECT_EQ(calls[1].message, static_cast<uint32_t>(NIM_ADD));
  EXPECT_TRUE(calls[1].accepted);
}

TEST_F(HarnessTest, RightClickShowsMenuAndChoosingTheCheckItemTriggersIt) {
  std::vector<MenuItem> menu = OpenMenu();
  EXPECT_EQ(DescribeMenu(menu), kMenu);
  // A right click shows up as button 2 in the program's lines, and a left click as button 1.
  ExpectLine("mouse down 2 " + AnchorText());
  ExpectLine("mouse up 2 " + AnchorText());

  base::Error err = ChooseMenuItem(pid(), "&Preferences/Use &DNS settings");
  ASSERT_FALSE(err) << err.message();
  // Choosing the unchecked item flips it, so the program reports checked=1.
  ExpectLine("triggered Use &DNS settings checked=1");

  menu = OpenMenu();
  // Seven top-level entries including both separators; the third is the Preferences submenu, whose
  // first item must now be checked.
  ASSERT_EQ(menu.size(), 7u);
  ASSERT_EQ(menu[2].submenu.size(), 2u);
  EXPECT_TRUE(menu[2].submenu[0].checked);
  EXPECT_NE(menu[2].submenu[0].id, 0u);

  // What a person cannot choose is refused, and the menu stays open.
  err = ChooseMenuItem(pid(), "Harness tray 1.0");
  EXPECT_TRUE(base::Is(err, base::ErrorKind::kInvalidArgument)) << err.message();
  err = ChooseMenuItem(pid(), "&Preferences/No such item");
  EXPECT_TRUE(base::Is(err, base::ErrorKind::kNotExist)) << err.message();
  EXPECT_FALSE(OpenMenuWindows(pid()).empty());

  // The line count is taken before closing, so the first line added afterward can be checked to be
  // the left click and not a menu choice.
  size_t lines = program_->Lines().size();
  err = CloseMenus(pid());
  ASSERT_FALSE(err) << err.message();
  EXPECT_TRUE(OpenMenuWindows(pid()).empty());
  // Escape chose nothing: the next thing printed is the left click.
  ASSERT_FALSE(tray_->LeftClick(icon_));
  ExpectLine("mouse up 1 " + AnchorText());
  auto after = program_->Lines();
  ASSERT_GT(after.size(), lines);
  EXPECT_EQ(after[lines], "mouse down 1 " + AnchorText());
}

TEST_F(HarnessTest, LeftClickAndBalloonClickReachTheProgram) {
  ASSERT_FALSE(tray_->LeftClick(icon_));
  ExpectLine("mouse down 1 " + AnchorText());
  ExpectLine("mouse up 1 " + AnchorText());
  ASSERT_FALSE(tray_->BalloonClick(icon_));
  ExpectLine("balloon clicked");
  // A left click and a balloon click open no menu.
  EXPECT_TRUE(OpenMenuWindows(pid()).empty());
}

TEST_F(HarnessTest, MessageBoxFromMenuIsReadAndAnswered) {
  Choose("Ask a &question");
  auto box = WaitForMessageBox(pid());
  ASSERT_TRUE(box) << box.error().message();
  EXPECT_EQ(box->title, "Harness question");
  EXPECT_EQ(box->text, "Apply the change?");
  ASSERT_EQ(box->buttons.size(), 2u);
  EXPECT_EQ(box->buttons[0].id, IDYES);
  EXPECT_EQ(box->buttons[0].text, "&Yes");
  EXPECT_EQ(box->buttons[1].id, IDNO);
  EXPECT_EQ(box->buttons[1].text, "&No");

  // Pressing a button the box does not have fails with kNotExist and leaves the box open for the
  // real answer.
  EXPECT_TRUE(base::Is(PressMessageBoxButton(*box, IDCANCEL), base::ErrorKind::kNotExist));
  base::Error err = PressMessageBoxButton(*box, IDYES);
  ASSERT_FALSE(err) << err.message();
  // IDYES is 6, so the program prints the answer as that number.
  ExpectLine("msgbox answered 6");
}

TEST_F(HarnessTest, NewPictureAndShellRestartAreSeenByTheShell) {
  Choose("Show &tunnel picture");
  // pictures_set counts the pictures the program has set, so 2 means that the menu choice changed
  // it once after the first.
  auto changed = tray_->WaitForIcon(pid(), [](const ShellIcon& i) { return i.pictures_set == 2; });
  ASSERT_TRUE(changed) << changed.error().message();
  auto group = MatchIconGroup(TrayProgram(), changed->picture);
  ASSERT_TRUE(group) << group.error().message();
  EXPECT_EQ(*group, 3);

  // After a shell restart the program has to add its icon again; the wait below accepts the icon
  // only once its version has been set anew.
  base::Error err = tray_->RestartShell();
  ASSERT_FALSE(err) << err.message();
  // Added again means added with its version too: clicks are encoded by it.
  auto back = tray_->WaitForIcon(pid(), [](const ShellIcon& i) { return i.version == NOTIFYICON_VERSION_4; });
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->tool_tip, kToolTip);
  EXPECT_FALSE(back->hidden);
  group = MatchIconGroup(TrayProgram(), back->picture);
  ASSERT_TRUE(group) << group.error().message();
  EXPECT_EQ(*group, 3);
  // The icon answers clicks again after being added anew.
  ASSERT_FALSE(tray_->LeftClick(*back));
  ExpectLine("mouse up 1 " + AnchorText());
}

TEST_F(HarnessTest, ProcessFiguresAndExitThroughTheMenu) {
  auto threads = program_->ThreadCount();
  ASSERT_TRUE(threads) << threads.error().message();
  EXPECT_GE(*threads, 1);
  auto ws = program_->WorkingSetSize();
  ASSERT_TRUE(ws) << ws.error().message();
  // The working set must exceed 1 MiB (1 << 20 bytes).
  EXPECT_GT(*ws, 1u << 20);
  auto handles = program_->HandleCount();
  ASSERT_TRUE(handles) << handles.error().message();
  EXPECT_GT(*handles, 0);

  Choose("E&xit");
  // Exit is observed before the final line is read because the output pipe may deliver that line
  // later.
  auto code = program_->WaitForExit();
  ASSERT_TRUE(code) << code.error().message();
  EXPECT_EQ(*code, 0u);
  // The output pipe may still hold the last line when the exit is seen.
  ExpectLine("exiting");
  EXPECT_EQ(program_->Lines().back(), "exiting");
  base::Error err = tray_->WaitForNoIcon(pid());
  EXPECT_FALSE(err) << err.message();
}

// Handle counts, the harness's own and another process's, follow handles
// made and closed there; a few may come and go with the processes' own work.
TEST_F(HarnessTest, HandleCountsFollowHandlesOpenedAndClosed) {
  // Each case adds 40 handles to the counted process and then removes them; the counts before,
  // during and after must agree within 4.
  constexpr int kMade = 40;
  constexpr int kSlack = 4;
  base::win::UniqueHandle target(::OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid()));
  ASSERT_TRUE(target) << base::win::LastError().message();
  struct Case {
    const char* name;
    DWORD pid;
    HANDLE process;
  } cases[] = {{"the harness", ::GetCurrentProcessId(), ::GetCurrentProcess()}, {"the program", pid(), target.get()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = HandleCountOf(c.pid);
    ASSERT_TRUE(before) << before.error().message();
    std::vector<HANDLE> made;  // values in the counted process
    for (int i = 0; i < kMade; ++i) {
      // The local event handle is closed at the end of each iteration, so only the duplicate in
      // the counted process remains, one per iteration, e.g. 100 before and about 140 during.
      base::win::UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
      ASSERT_TRUE(event);
      HANDLE there = nullptr;
      ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), event.get(), c.process, &there, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
      made.push_back(there);
    }
    auto during = HandleCountOf(c.pid);
    for (HANDLE h : made) {  // closed there by moving each back here
      HANDLE back = nullptr;
      // DUPLICATE_CLOSE_SOURCE closes the handle in the counted process; the copy brought back is
      // closed here by UniqueHandle.
      EXPECT_TRUE(::DuplicateHandle(c.process, h, ::GetCurrentProcess(), &back, 0, FALSE,
                                    DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS));
      base::win::UniqueHandle closed(back);
    }
    auto after = HandleCountOf(c.pid);
    ASSERT_TRUE(during && after);
    EXPECT_NEAR(*during - *before, kMade, kSlack);
    EXPECT_NEAR(*after, *before, kSlack);
  }
}

TEST(ProcessTest, PassesArgumentsAndEnvironmentAndReportsExitCode) {
  wchar_t system[MAX_PATH] = {};
  ::GetSystemDirectoryW(system, MAX_PATH);
  ProcessOptions options;
  // cmd's "&" runs exit after echo, so the test sees both the expanded variable and exit code 7;
  // the space in the value checks that it arrives whole.
  options.args = {L"/c", L"echo [%E2E_VALUE%]& exit 7"};
  options.env = {{L"E2E_VALUE", L"two words"}};
  auto p = Process::Start(std::wstring(system) + L"\\cmd.exe", options);
  ASSERT_TRUE(p) << p.error().message();
  auto code = (*p)->WaitForExit();
  ASSERT_TRUE(code) << code.error().message();
  EXPECT_EQ(*code, 7u);
  base::Error err = (*p)->WaitForLine("[two words]");
  EXPECT_FALSE(err) << err.message();

  // A missing program is reported as kNotExist by Start itself, not as a later exit code.
  auto missing = Process::Start(std::wstring(system) + L"\\no-such-program.exe");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), base::ErrorKind::kNotExist)) << missing.error().message();
}

}  // namespace
}  // namespace orvane::e2e::win32
