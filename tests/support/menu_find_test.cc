/*
 * Checks FindItem on the app's tray menu: the same row found from the root and from its submenu,
 * and the gtest failures for a missing row, a path outside the submenu and two rows sharing a log
 * name.
 */
#include "support/menu_find.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "win/ui/app_fixture.h"

namespace orvane::ui {
namespace {

using testing::FindItem;

class MenuFindTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Tray();
  }
};

TEST_F(MenuFindTest, FindsARowByItsLoggedPathFromTheRootOrItsSubmenu) {
  menuItemPtr corp = FindItem(*app_->ui().menu, "Preferences -> Corp DNS");
  ASSERT_TRUE(corp);
  EXPECT_EQ(corp->Text(), "Use Orvane &DNS settings");
  menuItemPtr prefs = FindItem(*app_->ui().menu, "Preferences");
  ASSERT_TRUE(prefs);
  // The submenu search must return the very same row pointer as the root search.
  EXPECT_EQ(FindItem(*prefs, "Preferences -> Corp DNS"), corp);
}

TEST_F(MenuFindTest, AMissingRowFailsListingTheRowsOfItsLevel) {
  menuItemPtr found;
  EXPECT_NONFATAL_FAILURE(found = FindItem(*app_->ui().menu, "Preferences -> Nope"),
                          "no row \"Nope\" among:\n  Preferences -> ShieldsDown\n  Preferences -> Corp DNS\n");
  EXPECT_FALSE(found);
  menuItemPtr prefs = FindItem(*app_->ui().menu, "Preferences");
  ASSERT_TRUE(prefs);
  EXPECT_NONFATAL_FAILURE(found = FindItem(*prefs, "Exit"), "\"Exit\" is not below \"Preferences\"");
  EXPECT_FALSE(found);
}

TEST_F(MenuFindTest, TwoRowsWithOneLogNameAreAFailureNotAGuess) {
  auto sub = app_->newSubmenuItem("Twins", "Twins", nullptr);
  ASSERT_TRUE(sub);
  ASSERT_FALSE((*sub)->AddChild(app_->newActionItem("a", "A")));
  ASSERT_FALSE((*sub)->AddChild(app_->newActionItem("a", "Also A")));
  menuItemPtr found;
  // Both children are named "a", so the lookup must fail instead of picking the first.
  EXPECT_NONFATAL_FAILURE(found = FindItem(**sub, "Twins -> a"), "two rows named \"a\"");
  EXPECT_FALSE(found);
}

}  // namespace
}  // namespace orvane::ui
