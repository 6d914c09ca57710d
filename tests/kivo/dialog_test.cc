// A dialog's modal loop and the ways it ends, on both backends.
#include <gtest/gtest.h>

#include <thread>

#include "kivo/dialog.h"

namespace orvane::kivo {
namespace {

TEST(DialogTest, ACloseBeforeTheLoopStartsEndsRunAtOnceAndShowOpensItAgain) {
  auto made = Dialog::New();
  ASSERT_TRUE(made) << made.error().message();
  Dialog& d = **made;

  // A handler that closed the shown dialog before its loop began.
  d.Show();
  d.Close(3);
  EXPECT_FALSE(d.Visible());
  EXPECT_EQ(d.Run(), 3);

  // Another thread closing before the loop began.
  d.Show();
  EXPECT_FALSE(d.Closed());
  std::thread([&] { d.CloseFromAnyThread(5); }).join();
  EXPECT_EQ(d.Run(), 5);
  EXPECT_TRUE(d.Closed());

  // And once the loop runs.
  d.Show();
  std::jthread closer([&] { d.CloseFromAnyThread(7); });
  EXPECT_EQ(d.Run(), 7);
}

}  // namespace
}  // namespace orvane::kivo
