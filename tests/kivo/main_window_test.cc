#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "kivo/main_window.h"
#include "kivo/msgbox.h"
#include "test_shell.h"

namespace orvane::kivo {
namespace {

TEST(MainWindowTest, SynchronizeKeepsPostingOrderPerThreadAndRunsOnUiThread) {
  auto made = NewMainWindow("kivo sync");
  ASSERT_TRUE(made.has_value()) << made.error().message();
  MainWindowPtr mw = *made;
  const std::thread::id ui = std::this_thread::get_id();
  constexpr int kThreads = 4, kPosts = 50;
  std::vector<std::vector<int>> seen(kThreads);
  bool all_on_ui = true;
  std::vector<std::jthread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        mw->Synchronize([&, t, i] {
          all_on_ui = all_on_ui && std::this_thread::get_id() == ui;
          seen[t].push_back(i);
        });
      }
    });
  }
  posters.clear();  // joined: every closure is posted
  mw->Synchronize([] { Exit(7); });
  EXPECT_EQ(mw->Run(), 7);
  EXPECT_TRUE(all_on_ui);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), size_t{kPosts});
    for (int i = 0; i < kPosts; ++i) EXPECT_EQ(seen[t][i], i);
  }
}

TEST(MainWindowTest, ClosuresWaitWhileAMessageBoxIsOpenOnTheUiThread) {
  auto made = NewMainWindow("kivo msgbox");
  ASSERT_TRUE(made.has_value());
  MainWindowPtr mw = *made;
  std::vector<std::string> order;
  mw->Synchronize([&] {
    std::future<std::string> text = std::async(std::launch::async, [] {
      return testing::AnswerMsgBox("Confirm", kButtonNo);
    });
    mw->Synchronize([&] { order.push_back("posted during box"); });
    int answer = MsgBox(mw.get(), "Confirm", std::string("nul\0here", 8), kMsgBoxYesNo);
    order.push_back("box answered " + std::to_string(answer));
    EXPECT_EQ(text.get(), "nul\xE2\x90\x80here");
    mw->Synchronize([] { Exit(0); });
  });
  EXPECT_EQ(mw->Run(), 0);
  EXPECT_EQ(order, (std::vector<std::string>{"box answered 7", "posted during box"}));
}

TEST(MainWindowTest, MessageBoxFromBackgroundThread) {
  auto made = NewMainWindow("kivo bg");
  ASSERT_TRUE(made.has_value());
  std::future<std::string> text = std::async(std::launch::async, [] { return testing::AnswerMsgBox("Background", kButtonYes); });
  int answer = 0;
  std::jthread bg([&] { answer = MsgBox(nullptr, "Background", "from a task", kMsgBoxYesNo); });
  bg.join();
  EXPECT_EQ(answer, kButtonYes);
  EXPECT_EQ(text.get(), "from a task");
}

}  // namespace
}  // namespace orvane::kivo
