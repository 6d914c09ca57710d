// The UI-thread rule: once a main window exists, the toolkit's UI-thread
// entry points stop the program when another thread calls them, naming the
// entry point; Synchronize, message boxes and a program without a main
// window are not held to it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kivo/action.h"
#include "kivo/clipboard.h"
#include "kivo/dialog.h"
#include "kivo/icon.h"
#include "kivo/keyboard.h"
#include "kivo/main_window.h"
#include "kivo/menu.h"
#include "kivo/msgbox.h"
#include "kivo/notify_icon.h"
#include "kivo/ui_thread.h"
#include "test_shell.h"

namespace orvane::kivo {
namespace {

// Runs fn on a fresh thread and joins it, so each call inside happens off the thread that made the
// main window; if the call aborts, the whole process (the death-test child) ends there.
void OnOtherThread(const std::function<void()>& fn) { std::thread(fn).join(); }

// Each test starts with a main window made on the test thread, a menu that holds one action, and a
// notify icon, so every entry point in the cases has a live object to act on.
class UiThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The violations happen on a second thread: the child must start afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Made first: the thread that creates the main window becomes the UI thread, and every later
    // check compares against it.
    auto mw = NewMainWindow("kivo ui thread");
    ASSERT_TRUE(mw.has_value()) << mw.error().message();
    mw_ = *mw;
    auto menu = NewMenu();
    ASSERT_TRUE(menu.has_value()) << menu.error().message();
    menu_ = *menu;
    action_ = NewAction();
    ASSERT_FALSE(menu_->Actions().Add(action_));
    auto ni = NewNotifyIconWithGUID(*ParseGuid("{0C7E41A2-58D3-4B9F-8E16-A24D7C9035B8}"));
    ASSERT_TRUE(ni.has_value()) << ni.error().message();
    ni_ = std::move(*ni);
  }
  // Disposes in reverse order of creation; each member is checked first because a failed ASSERT in
  // SetUp leaves the later ones empty.
  void TearDown() override {
    if (ni_) (void)ni_->Dispose();
    if (menu_) menu_->Dispose();
    if (mw_) mw_->Dispose();
  }

  MainWindowPtr mw_;
  MenuPtr menu_;
  ActionPtr action_;
  std::unique_ptr<NotifyIcon> ni_;
};

// Each case must die in a child process, with a message that names both the entry point and the
// toolkit source file that holds the check.
TEST_F(UiThreadTest, EntryPointsCalledFromAnotherThreadAbortNamingThemselves) {
  struct Case {
    std::string entry;  // as the abort message names it
    std::string file;   // the toolkit source that holds the check
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"NewAction", "action.cc", [] { (void)NewAction(); }},
      {"Action::SetText", "action.cc", [&] { (void)action_->SetText("elsewhere"); }},
      {"Action::SetChecked", "action.cc", [&] { (void)action_->SetChecked(true); }},
      {"Action::Text", "action.h", [&] { (void)action_->Text(); }},
      {"Action::Triggered", "action.h", [&] { action_->Triggered().Attach([] {}); }},
      {"ActionList::Remove", "action_list.cc", [&, list = &menu_->Actions()] { (void)list->Remove(action_); }},
      {"Menu::Actions", "menu.h", [&] { (void)menu_->Actions(); }},
      {"NewMenu", "menu.cc", [] { (void)NewMenu(); }},
      {"Menu::Dispose", "menu.cc", [&] { menu_->Dispose(); }},
      {"Menu::PrepareToShow", "menu.cc", [&] { menu_->PrepareToShow(); }},
      {"NewHoldingMenu", "menu.cc", [] { (void)NewHoldingMenu(); }},
      {"NotifyIcon::SetToolTip", "notify_icon.cc", [&] { (void)ni_->SetToolTip("elsewhere"); }},
      {"NotifyIcon::showMessage", "notify_icon.cc", [&] { (void)ni_->showMessage("t", "x", kBalloonInfo); }},
      {"NotifyIcon::ContextMenu", "notify_icon.h", [&] { (void)ni_->ContextMenu(); }},
      {"MainWindow::SetVisible", "main_window.cc", [&] { (void)mw_->SetVisible(true); }},
      {"MainWindow::Dispose", "main_window.cc", [&] { mw_->Dispose(); }},
      {"NewMainWindow", "main_window.cc", [] { (void)NewMainWindow("second"); }},
      {"Dialog::New", "dialog.cc", [] { (void)Dialog::New(); }},
      {"clipboard::SetText", "clipboard_keyboard.cc", [] { (void)clipboard::SetText(nullptr, "x"); }},
      {"KeyState", "clipboard_keyboard.cc", [] { (void)KeyState(kVirtualKeyControl); }},
      {"Icon::FromResource", "icon.cc", [] { (void)Icon::FromResource(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::string file;
    // Escapes every '.' so the regex matches a literal dot: "menu.cc" becomes "menu\.cc".
    for (char ch : c.file) file += ch == '.' ? std::string("\\.") : std::string(1, ch);
    const std::string message = "kivo: .*" + c.entry + "\\(.* called off the UI thread \\(.*/" + file + ":[0-9]+\\)";
    EXPECT_DEATH(OnOtherThread(c.call), message);
  }
}

TEST_F(UiThreadTest, PostsAndMessageBoxesFromAnotherThreadPass) {
  bool ran = false;
  // Synchronize from another thread only queues the closure: ran stays false until the UI thread
  // drains the queue.
  OnOtherThread([&] { mw_->Synchronize([&] { ran = true; }); });
  EXPECT_TRUE(mw_->HasPosted());
  mw_->DrainPosted();
  EXPECT_TRUE(ran);

  // MsgBox is exempt from the rule; a helper thread polls for a box with this title and presses
  // Yes, so the call returns without a user.
  OnOtherThread([&] {
    std::thread answer([] { (void)testing::AnswerMsgBox("Asked elsewhere", kButtonYes); });
    EXPECT_EQ(MsgBox(mw_.get(), "Asked elsewhere", "from a task", kMsgBoxYesNo), kButtonYes);
    answer.join();
  });
}

// No fixture here: without a main window every thread counts as the UI thread, a new main window
// ties the rule to its creator, and disposing the window lifts the rule again.
TEST(UiThreadRuleTest, WithoutALiveMainWindowEveryThreadPasses) {
  EXPECT_TRUE(OnUiThread());
  bool other = false;
  OnOtherThread([&] {
    other = OnUiThread();
    // A program without a main window (an installer verb) builds menus anywhere.
    auto menu = NewMenu();
    ASSERT_TRUE(menu.has_value());
    // Adding to a menu off the creating thread returns no error while no main window exists.
    EXPECT_FALSE((*menu)->Actions().Add(NewAction()));
    (*menu)->Dispose();
  });
  EXPECT_TRUE(other);

  auto mw = NewMainWindow("kivo ui thread, then gone");
  ASSERT_TRUE(mw.has_value()) << mw.error().message();
  OnOtherThread([&] { other = OnUiThread(); });
  EXPECT_FALSE(other) << "the thread that made the main window is the UI thread";
  (*mw)->Dispose();
  OnOtherThread([&] { other = OnUiThread(); });
  EXPECT_TRUE(other) << "a disposed main window leaves no UI thread behind";
}

}  // namespace
}  // namespace orvane::kivo
