// Under Wine: the About box and the update prompt as real message boxes,
// read and answered from outside through the end-to-end harness, and the
// bug report's Notepad observed with the report file open.
#include <gtest/gtest.h>

#include "base/win/windows_lean.h"

#include <future>
#include <thread>

#include "base/utf.h"
#include "kivo/msgbox.h"
#include "e2e/win32/msgbox.h"
#include "test_dir.h"
#include "e2e/win32/wait.h"
#include "e2e/win32/window_find.h"
#include "win/ui/updates/about.h"
#include "win/ui/updates/bug_report.h"
#include "win/ui/updates/updates.h"

namespace orvane::ui {
namespace {

namespace e2e = orvane::e2e::win32;
using namespace std::chrono_literals;

// The icon a message box shows (its static icon control), or null.
HICON BoxIcon(HWND box) {
  // Stays null when no Static child holds an icon; the callback fills it through the LPARAM
  // pointer, since a captureless lambda is needed as a WNDENUMPROC.
  HICON found = nullptr;
  ::EnumChildWindows(
      box,
      [](HWND child, LPARAM out) -> BOOL {
        // GetClassNameW truncates to 31 characters plus the terminator, which is enough to compare
        // with "Static".
        wchar_t cls[32] = {};
        ::GetClassNameW(child, cls, 32);
        // Returning TRUE keeps enumerating, so buttons and other non-static children are passed
        // over.
        if (std::wstring(cls) != L"Static") return TRUE;
        // STM_GETICON yields zero for a static that shows text, so the message box's text label is
        // skipped as well as its buttons.
        auto icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
        if (!icon) return TRUE;
        *reinterpret_cast<HICON*>(out) = icon;
        // Returning FALSE stops enumeration at the first static that holds an icon.
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

TEST(AboutDialogWin, TextsAndIconReadBackFromTheWindow) {
  // Each case fixes the current version at 1.4.0 and varies the latest known one: a newer latest
  // adds the stable-version line and the warning icon, an equal one gives the up-to-date line and
  // the information icon.
  struct Case {
    const char* latest;
    const char* tail;
    LPCWSTR icon;
  } cases[] = {
      {"1.6.0", "Latest stable version: 1.6.0", IDI_WARNING},
      {"1.4.0", "You're up to date.", IDI_INFORMATION},
  };
  for (const auto& c : cases) {
    aboutBox box = aboutBoxFor("1.4.0", "t123456789-g987654321", c.latest, "stable");
    // MsgBox blocks its thread until a button is pressed, so it runs on another thread while this
    // one reads the window; box lives until shown.get() returns in the same iteration.
    auto shown = std::async(std::launch::async, [&] {
      return kivo::MsgBox(nullptr, kAboutTitle, box.text, kivo::kMsgBoxOK | box.icon);
    });
    // Waits for a message box of this process to appear, then reads its window handle, title, text
    // and buttons.
    auto read = e2e::WaitForMessageBox(::GetCurrentProcessId());
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->title, "About Orvane");
    // The text is the version line with the build tag, a blank line, then the case's tail.
    EXPECT_EQ(read->text, std::string("Version 1.4.0 (t123456789-g987654321)\r\n\r\n") + c.tail);
    ASSERT_EQ(read->buttons.size(), 1u);
    EXPECT_EQ(read->buttons[0].id, IDOK);
    // System icons loaded with a null module are shared handles, so the box's icon compares equal
    // to a fresh load of the expected one.
    EXPECT_EQ(BoxIcon(read->window), ::LoadIconW(nullptr, c.icon)) << c.latest;
    // PressMessageBoxButton returns an error value that is falsy on success; pressing closes the
    // box and lets MsgBox return.
    ASSERT_FALSE(e2e::PressMessageBoxButton(*read, IDOK));
    // get() also joins the thread, so the next case never sees this case's box.
    EXPECT_EQ(shown.get(), IDOK);
  }
}

TEST(UpdatePromptWin, YesOpensTheInstallerAddress) {
  std::vector<std::string> opened;
  updatePromptDeps d;
  d.logf = [](const base::LogLine&) {};
  d.known = true;
  d.latest = "1.6.0";
  d.current = "1.5.2";
  d.track = "unstable";
  // The installer lookup is stubbed to a fixed address so the test can check that exactly this
  // address is opened.
  d.installer = []() -> base::Result<std::string> { return std::string("https://pkgs.example/unstable/o.msi"); };
  d.open = [&](const std::string& url) {
    opened.push_back(url);
    return base::Error();
  };
  // runUpdatePrompt blocks on its own box; done.get() after the press makes sure d.open has run
  // before opened is read.
  auto done = std::async(std::launch::async, [&] { runUpdatePrompt(d); });
  auto box = e2e::WaitForMessageBox(::GetCurrentProcessId());
  ASSERT_TRUE(box) << box.error().message();
  EXPECT_EQ(box->title, "Update Orvane?");
  // The question names the track and both versions from the deps.
  EXPECT_EQ(box->text, "Download latest Orvane to update from unstable version 1.5.2 to 1.6.0?");
  ASSERT_EQ(box->buttons.size(), 2u);
  // Two buttons are asserted above; pressing Yes is what leads to the installer lookup and the
  // call to open.
  ASSERT_FALSE(e2e::PressMessageBoxButton(*box, IDYES));
  done.get();
  EXPECT_EQ(opened, std::vector<std::string>{"https://pkgs.example/unstable/o.msi"});
}

// Notepad's main window whose title names `file`, or null.
HWND NotepadShowing(const std::string& file) {
  // Carries the wide needle in and the found window out through the single LPARAM.
  struct Search {
    std::wstring file;
    HWND found = nullptr;
  } s{base::Utf8ToWide(file)};
  ::EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        // Titles longer than 511 characters are cut to fit the buffer.
        wchar_t title[512] = {};
        ::GetWindowTextW(w, title, 512);
        // A substring match lets Notepad's decorations around the file name differ; hidden windows
        // with a matching title are skipped.
        if (std::wstring(title).find(s->file) != std::wstring::npos && ::IsWindowVisible(w)) {
          s->found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

TEST(BugReportWin, NotepadStartsWithTheReportFileAndIsWaitedFor) {
  TestDir dir;
  dir.WriteFile("bugreport-42.txt", bugReportText("BUG-x", "help@example.com"));
  // runNotepad blocks until Notepad exits or the context ends, so it runs on its own thread.
  auto run = std::async(std::launch::async,
                        [&] { return runNotepad(base::Context::Background(), dir.Join("bugreport-42.txt")); });
  HWND notepad = nullptr;
  // Notepad starts asynchronously, so the window is polled for; the assignment inside the lambda
  // keeps the handle for the later checks.
  ASSERT_TRUE(e2e::PollUntil(e2e::kDefaultTimeout, "Notepad showing the report file",
                             [&] { return (notepad = NotepadShowing("bugreport-42")) != nullptr; }))
      << "no Notepad window showing the report";
  EXPECT_EQ(e2e::ClassNameOf(notepad), "Notepad");
  // wait_for(0s) checks without blocking that runNotepad is still waiting while the window is
  // open.
  EXPECT_EQ(run.wait_for(0s), std::future_status::timeout) << "the report waits for Notepad";
  ::PostMessageW(notepad, WM_CLOSE, 0, 0);
  // Closing the window ends the wait; runNotepad returns a base::Error, falsy when Notepad exited
  // normally.
  EXPECT_FALSE(run.get());
}

// Exit must not wait for the user to close Notepad: the wait ends with the
// application's stop context and the window stays.
TEST(BugReportWin, NotepadWaitEndsWithTheStopContextAndLeavesTheWindowOpen) {
  TestDir dir;
  dir.WriteFile("bugreport-43.txt", bugReportText("BUG-y", "help@example.com"));
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  // The context is copied into the task so the task holds its own copy while cancel is called from
  // this thread.
  auto run = std::async(std::launch::async, [&, ctx = ctx] { return runNotepad(ctx, dir.Join("bugreport-43.txt")); });
  HWND notepad = nullptr;
  ASSERT_TRUE(e2e::PollUntil(e2e::kDefaultTimeout, "Notepad showing the report", [&] { return (notepad = NotepadShowing("bugreport-43")) != nullptr; }))
      << "no Notepad window showing the report";
  // The context is cancelled while the window is still open, not closed.
  cancel();
  ASSERT_EQ(run.wait_for(e2e::kDefaultTimeout), std::future_status::ready) << "the wait outlived the stop context";
  base::Error err = run.get();
  // The error kind tells a wait ended by the stop context apart from Notepad exiting.
  EXPECT_TRUE(base::Is(err, base::ErrorKind::kCanceled)) << err.message();
  // runNotepad returned without closing the window, so the test closes it itself.
  EXPECT_TRUE(::IsWindow(notepad)) << "Notepad is the user's window: it stays open";
  ::PostMessageW(notepad, WM_CLOSE, 0, 0);
}

}  // namespace
}  // namespace orvane::ui
