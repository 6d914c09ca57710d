#include <gtest/gtest.h>

#include "kivo/main_window.h"
#include "kivo/notify_icon.h"
#include "test_shell.h"

namespace orvane::kivo {
namespace {

Guid TestGuid() { return *ParseGuid("{5D3A9C1E-7B21-4C8F-9A0D-3E6F1B2C4D5E}"); }

TEST(NotifyIconTest, ZeroGuidIsAnInvalidArgument) {
  auto ni = NewNotifyIconWithGUID(Guid{});
  ASSERT_FALSE(ni.has_value());
  EXPECT_TRUE(base::Is(ni.error(), base::ErrorKind::kInvalidArgument));
  EXPECT_EQ(ni.error().message(), "kivo: notify icon GUID is all zero");
}

TEST(NotifyIconTest, StartsHiddenWithEmptyMenuAndSurvivesShellRestart) {
  auto mw = NewMainWindow("kivo test");
  ASSERT_TRUE(mw.has_value()) << mw.error().message();
  auto made = NewNotifyIconWithGUID(TestGuid());
  ASSERT_TRUE(made.has_value()) << made.error().message();
  NotifyIcon& ni = **made;
  EXPECT_FALSE(ni.Visible());
  EXPECT_EQ(ni.ContextMenu().Actions().Len(), 0);
  EXPECT_TRUE(testing::InTray(ni));

  auto icon = Icon::FromResource(1);
  ASSERT_TRUE(icon.has_value()) << icon.error().message();
  ASSERT_FALSE(ni.SetIcon(*icon));
  EXPECT_FALSE(ni.SetIcon(*icon)) << "the same picture again does nothing";
  EXPECT_TRUE(base::Is(ni.SetIcon(nullptr), base::ErrorKind::kInvalidArgument));
  ASSERT_FALSE(ni.SetToolTip(std::string(200, 'x')));
  EXPECT_EQ(ni.ToolTip().size(), 127u) << "the shell keeps 127 units";
  ASSERT_FALSE(ni.SetVisible(true));

  testing::SimulateShellRestart(ni);
  EXPECT_TRUE(testing::InTray(ni)) << "TaskbarCreated must add the icon again";
  EXPECT_FALSE(ni.SetToolTip("after restart"));

  // An icon left with the same GUID is replaced, not duplicated.
  auto second = NewNotifyIconWithGUID(TestGuid());
  ASSERT_TRUE(second.has_value()) << second.error().message();
  EXPECT_FALSE((*second)->Dispose());
  // The shell may already have dropped the first icon for the second's
  // GUID (Windows does; Wine's tray does so now and then), so its own
  // removal may fail; either way the icon is closed afterwards.
  (void)ni.Dispose();
  EXPECT_TRUE(base::Is(ni.SetVisible(true), base::ErrorKind::kClosed));
}

TEST(NotifyIconTest, BalloonKindsAndMouseEvents) {
  auto mw = NewMainWindow("kivo test");
  ASSERT_TRUE(mw.has_value());
  auto made = NewNotifyIconWithGUID(TestGuid());
  ASSERT_TRUE(made.has_value()) << made.error().message();
  NotifyIcon& ni = **made;
  EXPECT_TRUE(base::Is(ni.showMessage("t", "x", 5), base::ErrorKind::kInvalidArgument));
  EXPECT_FALSE(ni.showMessage("Title", "Text", kBalloonCustom));
  EXPECT_FALSE(ni.showMessage("", "", kBalloonCustom)) << "withdraw";
  std::vector<std::string> seen;
  ni.MouseDown().Attach([&](int x, int y, int b) { seen.push_back("down " + std::to_string(b)); });
  ni.MouseUp().Attach([&](int x, int y, int b) { seen.push_back("up " + std::to_string(b)); });
  ni.MessageClicked().Attach([&] { seen.push_back("balloon"); });
  ni.HandleMouse(true, 3, 4, kMouseLeft);
  ni.HandleMouse(false, 3, 4, kMouseLeft);
  ni.HandleBalloonClicked();
  EXPECT_EQ(seen, (std::vector<std::string>{"down 1", "up 1", "balloon"}));
  // A canceled or empty context menu shows nothing and chooses nothing.
  int asked = 0;
  ni.ShowContextMenu().Attach([&] {
    ++asked;
    return false;
  });
  ni.HandleContextMenuRequest(0, 0);
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace orvane::kivo
