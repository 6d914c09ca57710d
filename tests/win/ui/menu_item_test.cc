// The menu framework: texts, paths, tree operations, refresh passes and the
// check protocol, on a real application object against the simulator.
#include <functional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "support/menu_find.h"

namespace orvane::ui {
namespace {

using MenuItemTest = AppTest;

TEST_F(MenuItemTest, TextWithNulIsCutAndReported) {
  // The explicit length 7 keeps the embedded NUL in the view.
  auto item = app_->newActionItem("X", std::string_view("abc\0def", 7));
  // The text is cut at the NUL and marked with {error}.
  EXPECT_EQ(item->Text(), "abc{error}");
  // The log names the item by its log name and shows the full text with the NUL escaped.
  EXPECT_TRUE(Logged("[unexpected] [X] action text with null: \"abc\\x00def\""));
  // A text that is only a NUL leaves an empty prefix, so only the marker remains.
  item->SetText(std::string_view("\0", 1));
  EXPECT_EQ(item->Text(), "{error}");
}

TEST_F(MenuItemTest, PathsJoinLogNamesFromTheTop) {
  Tray();
  // Found by log names level by level; the paths are what path() makes of them.
  auto prefsMenu = testing::FindItem(*app_->ui().menu, "Preferences");
  ASSERT_TRUE(prefsMenu);
  EXPECT_EQ(prefsMenu->path(), "Preferences");
  auto corpDNS = testing::FindItem(*app_->ui().menu, "Preferences -> Corp DNS");
  ASSERT_TRUE(corpDNS);
  EXPECT_EQ(corpDNS->path(), "Preferences -> Corp DNS");
}

TEST_F(MenuItemTest, RemovingAnItemThatIsNotAChildFailsAndChangesNothing) {
  // A null hook makes a submenu with no update function of its own; newSubmenuItem returns a
  // result, hence the dereferences.
  auto sub = app_->newSubmenuItem("Sub", "Sub", nullptr);
  ASSERT_TRUE(sub);
  auto child = app_->newActionItem("a", "A");
  // AddChild returns a base::Error, falsy on success.
  ASSERT_FALSE((*sub)->AddChild(child));
  auto stranger = app_->newActionItem("x", "X");
  // stranger was never added, so removal fails with a message naming both items.
  base::Error err = (*sub)->RemoveChild(stranger);
  EXPECT_EQ(err.message(), "item \"x\" not found in \"Sub\"");
  EXPECT_TRUE(Logged("item \"x\" not found in \"Sub\""));
  // Neither the item list nor the toolkit menu's actions changed.
  EXPECT_EQ((*sub)->items().size(), 1u);
  EXPECT_EQ((*sub)->Menu()->Actions().Len(), 1);
  EXPECT_EQ((*sub)->ChildIndex(child), 0);
  // ChildIndex gives -1 for an item that is not a child.
  EXPECT_EQ((*sub)->ChildIndex(stranger), -1);
}

TEST_F(MenuItemTest, HiddenOrDisabledSubmenuRunsOnlyItsOwnHook) {
  bool show = false, enable = true;
  int ownRuns = 0, childRuns = 0;
  // The hook sets the submenu's own visibility and enabled state from the test's flags.
  auto sub = app_->newSubmenuItem("Sub", "Sub", [&](menuItem& mi, const ipn::PrefsView&) {
    ++ownRuns;
    mi.SetVisible(show);
    mi.SetEnabled(enable);
  });
  ASSERT_TRUE(sub);
  auto child = app_->newActionItem("c", "C", {updateFunc{[&](menuItem&, const ipn::PrefsView&) { ++childRuns; }}});
  ASSERT_FALSE((*sub)->AddChild(child));

  (*sub)->Update(defaultPrefs());
  // Hidden: the submenu's own hook runs, its children's do not.
  EXPECT_EQ(ownRuns, 1);
  EXPECT_EQ(childRuns, 0);
  show = true;
  enable = false;
  (*sub)->Update(defaultPrefs());
  EXPECT_EQ(childRuns, 0) << "a disabled submenu keeps stale children";
  enable = true;
  (*sub)->Update(defaultPrefs());
  // Each of the three updates ran the submenu's hook; children ran only on the last, visible and
  // enabled one.
  EXPECT_EQ(ownRuns, 3);
  EXPECT_EQ(childRuns, 1);
}

// A submenu of plain entries is not walked at each refresh; the hooks of
// the children that have one must still run whatever was added, inserted,
// removed or cleared before.
TEST_F(MenuItemTest, RefreshRunsTheHookOfEveryChildThatHasOneAfterAnyTreeChange) {
  auto sub = app_->newSubmenuItem("Sub", "Sub", nullptr);
  ASSERT_TRUE(sub);
  std::vector<std::string> ran;
  // Each hooked item appends its own name, captured by value, when its hook runs.
  auto hooked = [&](std::string name) {
    return app_->newActionItem(name, name, {updateFunc{[&ran, name](menuItem&, const ipn::PrefsView&) {
                                 ran.push_back(name);
                               }}});
  };
  auto nested = app_->newSubmenuItem("n", "N", nullptr);
  ASSERT_TRUE(nested);
  ASSERT_FALSE((*nested)->AddChild(hooked("inner")));
  // plain has no hook, so a submenu holding only it and a separator has nothing to run.
  const menuItemPtr plain = app_->newActionItem("p", "P"), a = hooked("a"), b = hooked("b"), c = hooked("c");
  struct Step {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> runs;
  };
  // Steps are cumulative; each lists the hooks expected, in child order, on the refresh after its
  // change.
  const Step steps[] = {
      {"plain entries only", [&] { ASSERT_FALSE((*sub)->AddChild(plain)); ASSERT_FALSE((*sub)->AddChild(app_->newSeparator())); }, {}},
      {"a hooked entry added", [&] { ASSERT_FALSE((*sub)->AddChild(a)); }, {"a"}},
      {"one inserted first", [&] { ASSERT_FALSE((*sub)->InsertChild(0, b)); }, {"b", "a"}},
      {"one removed", [&] { ASSERT_FALSE((*sub)->RemoveChild(b)); }, {"a"}},
      {"the last one removed", [&] { ASSERT_FALSE((*sub)->RemoveChild(a)); }, {}},
      {"a nested submenu of plain parents", [&] { ASSERT_FALSE((*sub)->AddChild(*nested)); }, {"inner"}},
      {"cleared", [&] { ASSERT_FALSE((*sub)->ClearChildren()); }, {}},
      // (Cleared entries are released by the toolkit: new ones refill it.)
      {"refilled", [&] { ASSERT_FALSE((*sub)->AddChild(app_->newActionItem("q", "Q"))); ASSERT_FALSE((*sub)->AddChild(c)); }, {"c"}},
  };
  for (const Step& step : steps) {
    // Names the failing step in the output.
    SCOPED_TRACE(step.name);
    step.change();
    // Cleared after the change so only the refresh's runs are compared.
    ran.clear();
    (*sub)->Update(defaultPrefs());
    EXPECT_EQ(ran, step.runs);
  }
}

TEST_F(MenuItemTest, DeclinedSaveRevertsTheCheckMarkAndStillSendsTheEdit) {
  // The setter writes false whatever value is requested, so every save declines the change.
  auto item = app_->newCheckedItem(
      "Stubborn", "Stubborn",
      {booleanPref{[](const ipn::PrefsView& p) { return p.ForceDaemon(); },
                   [](ipn::MaskedPrefs& mp, bool) {
                     mp.Prefs.ForceDaemon = false;  // declines whatever is asked
                     mp.ForceDaemonSet = true;
                   }}});
  ASSERT_FALSE(item->Checked());
  // Trigger returns an error value, falsy on success.
  ASSERT_FALSE(item->Action()->Trigger());  // the toolkit flips the mark first
  // The mark was flipped to true and then reverted to the value actually saved.
  EXPECT_FALSE(item->Checked());
  EXPECT_TRUE(Logged("Stubborn: true"));
  EXPECT_TRUE(Logged("Stubborn: save canceled; reverting checked state to false"));
  auto last = LastRequest();
  EXPECT_EQ(last.method, "PATCH");
  // The edit is still sent as a PATCH carrying ForceDaemonSet.
  EXPECT_NE(BodyOf(last).find("\"ForceDaemonSet\":true"), std::string::npos) << BodyOf(last);
}

TEST_F(MenuItemTest, CheckedItemSavesTheRequestedValue) {
  Tray();
  auto corpDNS = testing::FindItem(*app_->ui().menu, "Preferences -> Corp DNS");
  ASSERT_TRUE(corpDNS);
  // Refreshes the menu first so the mark matches the daemon's prefs before it is flipped.
  app_->ui().menu->Update(app_->PrefsOrDefault());
  const bool before = corpDNS->Checked();
  ASSERT_FALSE(corpDNS->Action()->Trigger());
  EXPECT_EQ(corpDNS->Checked(), !before);
  // The daemon's stored CorpDNS now differs from the value before the click.
  EXPECT_NE(daemon().Prefs().at("CorpDNS").as_bool(), before);
}

TEST_F(MenuItemTest, CheckedAndEllipsis) {
  struct Case {
    const char* text;
    bool checked;
    const char* want;
  };
  // Unchecked items get "..." appended if missing; checked ones drop a trailing "...", so "..."
  // checked becomes empty.
  const Case cases[] = {
      {"Run exit node...", true, "Run exit node"},
      {"Run exit node...", false, "Run exit node..."},
      {"Run exit node", false, "Run exit node..."},
      {"Run exit node", true, "Run exit node"},
      {"ab", false, "ab..."},
      {"ab", true, "ab"},
      {"...", true, ""},
  };
  for (const Case& c : cases) {
    auto item = app_->newCheckedItem("e", c.text);
    setCheckedAndEllipsis(*item, c.checked);
    EXPECT_EQ(item->Text(), c.want) << c.text << " " << c.checked;
    EXPECT_EQ(item->Checked(), c.checked);
  }
}

}  // namespace
}  // namespace orvane::ui
