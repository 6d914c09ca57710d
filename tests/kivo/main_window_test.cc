/*
 * Tests how the main window posts closures to the UI thread and how the stall meter times them.
 * Closures from several threads run on the thread that calls Run, each thread's closures in
 * posting order. Closures posted while a message box is open run only after it closes, and a
 * message box also works from a background thread. The stall meter keeps the longest task under
 * its name or its posting place, and leaves modal-loop time out of the task that opened the modal
 * loop.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "kivo/main_window.h"
#include "kivo/msgbox.h"
#include "kivo/stall_meter.h"
#include "test_shell.h"

namespace orvane::kivo {
namespace {

TEST(MainWindowTest, SynchronizeKeepsPostingOrderPerThreadAndRunsOnUiThread) {
  auto made = NewMainWindow("kivo sync");
  ASSERT_TRUE(made.has_value()) << made.error().message();
  MainWindowPtr mw = *made;
  const std::thread::id ui = std::this_thread::get_id();
  // Each closure records its own index, so order is checked per thread even though the threads
  // interleave.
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
  // Posted after every poster has joined, so it is queued behind every recorded closure.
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
    // Answered from another thread because MsgBox blocks this one until it is answered.
    std::future<std::string> text = std::async(std::launch::async, [] {
      return testing::AnswerMsgBox("Confirm", kButtonNo);
    });
    mw->Synchronize([&] { order.push_back("posted during box"); });
    // The explicit length of 8 keeps the embedded NUL in the text; the reported text shows it as
    // the bytes checked below.
    int answer = MsgBox(mw.get(), "Confirm", std::string("nul\0here", 8), kMsgBoxYesNo);
    order.push_back("box answered " + std::to_string(answer));
    EXPECT_EQ(text.get(), "nul\xE2\x90\x80here");
    mw->Synchronize([] { Exit(0); });
  });
  EXPECT_EQ(mw->Run(), 0);
  // kButtonNo gives 7. The closure posted during the box runs only after the enclosing closure
  // returns.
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


// Keeps the UI thread busy for `d` (work, not a wait for an outcome).
void Busy(std::chrono::milliseconds d) {
  // Spins on the steady clock instead of sleeping, so the time counts as the task's work.
  const auto end = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < end) {
  }
}

TEST(StallMeterTest, KeepsTheLongestPostedTaskWithItsNameOrItsPostingPlace) {
  auto made = NewMainWindow("kivo stall");
  ASSERT_TRUE(made.has_value()) << made.error().message();
  MainWindowPtr mw = *made;
  UiStallMeter().Reset();
  std::vector<std::string> seen;
  UiStallMeter().SetObserver([&](std::string_view task, std::chrono::nanoseconds) { seen.emplace_back(task); });
  mw->Synchronize([] { Busy(std::chrono::milliseconds(5)); }, "short");
  mw->Synchronize([] { Busy(std::chrono::milliseconds(40)); }, "long");
  // The unnamed closure on the next line is named by this file and that line.
  const int line = __LINE__ + 1;
  mw->Synchronize([] { Exit(0); });
  EXPECT_EQ(mw->Run(), 0);
  UiStallMeter().SetObserver(nullptr);
  Stall longest = UiStallMeter().Longest();
  EXPECT_EQ(longest.task, "long");
  EXPECT_GE(longest.duration, std::chrono::milliseconds(40));
  // Every closure is a task of its own, the unnamed one named by its place.
  EXPECT_NE(std::find(seen.begin(), seen.end(), "short"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "main_window_test.cc:" + std::to_string(line)), seen.end());
}

TEST(StallMeterTest, AMessageBoxOpenInATaskIsNotCountedAsItsWork) {
  auto made = NewMainWindow("kivo stall box");
  ASSERT_TRUE(made.has_value());
  MainWindowPtr mw = *made;
  UiStallMeter().Reset();
  constexpr auto kBoxOpen = std::chrono::milliseconds(400);
  std::future<std::string> answered;
  mw->Synchronize(
      [&] {
        // Holds the box open for kBoxOpen before answering it.
        answered = std::async(std::launch::async, [&] {
          // Sleeps before answering, so the box stays open for at least kBoxOpen.
          std::this_thread::sleep_for(kBoxOpen);
          return testing::AnswerMsgBox("Slow answer", kButtonOK);
        });
        Busy(std::chrono::milliseconds(20));
        (void)MsgBox(mw.get(), "Slow answer", "held", kMsgBoxOK);
        Busy(std::chrono::milliseconds(20));
        mw->Synchronize([] { Exit(0); });
      },
      "asks");
  EXPECT_EQ(mw->Run(), 0);
  EXPECT_EQ(answered.get(), "held");
  Stall longest = UiStallMeter().Longest();
  EXPECT_EQ(longest.task, "asks");
  EXPECT_GE(longest.duration, std::chrono::milliseconds(20));
  // The task's own work is about 40 ms in two 20 ms busy spells, so a duration under 400 ms shows
  // the open box was excluded.
  EXPECT_LT(longest.duration, kBoxOpen) << "the box's open time was counted as the task's work";
}

TEST(StallMeterTest, NestedTasksCountOnceAndModalLoopsSplitTheStretch) {
  StallMeter meter;
  std::vector<std::pair<std::string, std::chrono::nanoseconds>> seen;
  meter.SetObserver([&](std::string_view task, std::chrono::nanoseconds d) { seen.emplace_back(task, d); });
  {
    StallMeter::Task outer(meter, "outer");
    Busy(std::chrono::milliseconds(10));
    { StallMeter::Task inner(meter, "inner"); }  // nested: part of outer's time
    {
      // Opening a Modal ends outer's first stretch, which is reported before anything in the modal
      // loop.
      StallMeter::Modal modal(meter);
      Busy(std::chrono::milliseconds(30));  // the modal loop's idle time is nobody's
      StallMeter::Task dispatched(meter, "in modal");
    }
    Busy(std::chrono::milliseconds(10));
  }
  // The three reports are outer up to the modal, the task run inside it, and outer after it; the
  // 30 ms of modal idle belongs to none of them.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, "outer");
  EXPECT_EQ(seen[1].first, "in modal");
  EXPECT_EQ(seen[2].first, "outer");
  EXPECT_GE(seen[0].second, std::chrono::milliseconds(10));
  // Staying under 30 ms shows that the modal idle time was left out of outer's first stretch.
  EXPECT_LT(seen[0].second, std::chrono::milliseconds(30));
  EXPECT_GE(seen[2].second, std::chrono::milliseconds(10));
  EXPECT_LT(seen[2].second, std::chrono::milliseconds(30));
  EXPECT_EQ(meter.Longest().task, "outer");
  meter.Reset();
  // Reset clears the longest record, name included.
  EXPECT_EQ(meter.Longest().task, "");
}

}  // namespace
}  // namespace orvane::kivo
