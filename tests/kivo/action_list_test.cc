/*
 * Checks kivo action lists and the native menus they mirror. Separators hide when they would lead,
 * double up or trail, and attribute changes reach every native menu that holds an action. An
 * action is released, and its id freed for reuse, only once no list holds it. Check and radio
 * marks follow triggers, and lazily filled submenus are prepared within an item budget. The
 * helpers build menus and actions and reduce a native menu to its item texts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kivo/action.h"
#include "kivo/menu.h"
#include "kivo/native_menu.h"

namespace orvane::kivo {
namespace {

MenuPtr MustMenu() {
  auto m = NewMenu();
  // Fails the test when NewMenu gives no menu.
  EXPECT_TRUE(m.has_value());
  return *m;
}

ActionPtr Item(const std::string& text) {
  ActionPtr a = NewAction();
  // The setters return an error value, where false means success; the tests below rely on this
  // throughout.
  EXPECT_FALSE(a->SetText(text));
  return a;
}

// The native menu in a compact form: texts, "-" for separators.
std::vector<std::string> Shown(const Menu& m) {
  std::vector<std::string> out;
  for (const NativeItem& i : ReadNativeItems(m)) out.push_back(i.separator ? "-" : i.text);
  return out;
}

using Strings = std::vector<std::string>;

TEST(ActionListTest, SeparatorsHideWhenLeadingDoubledOrTrailing) {
  struct Case {
    const char* name;
    std::string layout;  // letters are actions, '-' separators, lower case hidden
    Strings want;
  };
  // Hidden actions count as absent: in A-b-C the separators around b collapse into one, and in
  // A-B-c the separator before c becomes trailing and disappears.
  const Case cases[] = {
      {"leading", "-A", {"A"}},
      {"doubled", "A--B", {"A", "-", "B"}},
      {"trailing", "A-", {"A"}},
      {"only hidden between", "A-b-C", {"A", "-", "C"}},
      {"hidden after last", "A-B-c", {"A", "-", "B"}},
      {"all hidden", "-a-b-", {}},
  };
  for (const Case& c : cases) {
    MenuPtr m = MustMenu();
    for (char ch : c.layout) {
      // Actions are always named with the upper-case letter, so want lists only upper-case names.
      ActionPtr a = ch == '-' ? NewSeparatorAction() : Item(std::string(1, static_cast<char>(std::toupper(ch))));
      if (std::islower(static_cast<unsigned char>(ch))) {
        ASSERT_FALSE(a->SetVisible(false));
      }
      ASSERT_FALSE(m->Actions().Add(a)) << c.name;
    }
    EXPECT_EQ(Shown(*m), c.want) << c.name;
  }
}

TEST(ActionListTest, HiddenActionReturnsToItsPlaceAndSeparatorsFollow) {
  MenuPtr m = MustMenu();
  ActionPtr a = Item("A"), b = Item("B"), c = Item("C");
  ActionPtr sep = NewSeparatorAction();
  for (auto& x : {a, sep, b, c}) ASSERT_FALSE(m->Actions().Add(x));
  ASSERT_FALSE(b->SetVisible(false));
  ASSERT_FALSE(c->SetVisible(false));
  // With B and C hidden, the separator would trail, so only A shows.
  EXPECT_EQ(Shown(*m), (Strings{"A"}));
  ASSERT_FALSE(c->SetVisible(true));
  EXPECT_EQ(Shown(*m), (Strings{"A", "-", "C"}));
  ASSERT_FALSE(b->SetVisible(true));
  // B comes back in its list position, ahead of C, not at the end.
  EXPECT_EQ(Shown(*m), (Strings{"A", "-", "B", "C"}));
  // The native ids map back to the actions.
  auto items = ReadNativeItems(*m);
  // items[2] is B, since the native order is A, separator, B, C.
  EXPECT_EQ(ActionById(items[2].id), b.get());
}

// One action sits in two menus, and each setter's change must show in both native menus.
TEST(ActionListTest, AttributesArePushedIntoEveryNativeMenuAtOnce) {
  MenuPtr m1 = MustMenu(), m2 = MustMenu();
  ActionPtr a = Item("Old");
  ASSERT_FALSE(m1->Actions().Add(a));
  ASSERT_FALSE(m2->Actions().Add(a));
  ASSERT_FALSE(a->SetText("New"));
  ASSERT_FALSE(a->SetEnabled(false));
  ASSERT_FALSE(a->SetCheckable(true));
  ASSERT_FALSE(a->SetChecked(true));
  for (const MenuPtr& m : {m1, m2}) {
    auto items = ReadNativeItems(*m);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "New");
    EXPECT_FALSE(items[0].enabled);
    EXPECT_TRUE(items[0].checked);
    EXPECT_EQ(items[0].id, a->id());
  }
  // Text containing a NUL byte is refused, and the old text is kept.
  EXPECT_TRUE(a->SetText(std::string("a\0b", 3)));
  EXPECT_EQ(a->Text(), "New");
}

TEST(ActionListTest, ReleasedOnlyWhenTheLastListLetsGoAndIdIsReused) {
  MenuPtr shown = MustMenu(), holder = MustMenu();
  ActionPtr a = Item("Device");
  uint16_t id = a->id();
  ASSERT_NE(id, 0);
  ASSERT_FALSE(holder->Actions().Add(a));
  ASSERT_FALSE(shown->Actions().Add(a));
  // Clearing one of the two lists that hold the action does not release it.
  ASSERT_FALSE(shown->Actions().Clear());
  EXPECT_FALSE(a->released());
  EXPECT_EQ(ActionById(id), a.get());
  ASSERT_FALSE(shown->Actions().Add(a));  // can be shown again while held
  EXPECT_EQ(Shown(*shown), (Strings{"Device"}));

  ASSERT_FALSE(shown->Actions().Remove(a));
  ASSERT_FALSE(holder->Actions().Remove(a));
  // Removing the action from the last list releases it: its id becomes 0 and lookup by the old id
  // finds nothing.
  EXPECT_TRUE(a->released());
  EXPECT_EQ(ActionById(id), nullptr);
  EXPECT_EQ(a->id(), 0);
  EXPECT_TRUE(shown->Actions().Add(a)) << "a released action must not come back";
  ActionPtr b = NewAction();
  // The next action created receives the id freed just above.
  EXPECT_EQ(b->id(), id) << "the released id is handed out again";
}

TEST(ActionListTest, ReleaseDisposesSubmenuAndDropsItsActions) {
  MenuPtr root = MustMenu(), sub = MustMenu();
  ActionPtr child = Item("Child");
  uint16_t child_id = child->id();
  ASSERT_FALSE(sub->Actions().Add(child));
  ActionPtr parent = NewMenuAction(sub);
  ASSERT_FALSE(parent->SetText("Parent"));
  ASSERT_FALSE(root->Actions().Add(parent));
  auto items = ReadNativeItems(*root);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].submenu, NativeHandle(*sub));
  // Clearing the root releases the menu action, which disposes of the submenu, which in turn
  // releases the submenu's own actions.
  ASSERT_FALSE(root->Actions().Clear());
  EXPECT_TRUE(sub->disposed());
  EXPECT_TRUE(child->released());
  EXPECT_EQ(ActionById(child_id), nullptr);
}

TEST(ActionListTest, InsertErrorsLeaveTheListUnchanged) {
  MenuPtr m = MustMenu();
  ActionPtr a = Item("A");
  ASSERT_FALSE(m->Actions().Add(a));
  // With one item in the list, inserting at 5 fails, as does inserting an action already present,
  // and neither changes the list.
  EXPECT_TRUE(m->Actions().Insert(5, Item("B")));
  EXPECT_TRUE(m->Actions().Insert(0, a)) << "the same action twice";
  EXPECT_EQ(m->Actions().Len(), 1);
  EXPECT_EQ(Shown(*m), (Strings{"A"}));
  EXPECT_EQ(m->Actions().Index(Item("C")), -1);
  ActionPtr stranger = Item("D");
  // Index gives -1 for an action not in the list, and Remove of such an action returns no error.
  EXPECT_FALSE(m->Actions().Remove(stranger)) << "removing an action not in the list is ignored";
}

TEST(ActionListTest, CheckFlipsBeforeHandlersWhichRunInAttachOrder) {
  MenuPtr m = MustMenu();
  ActionPtr a = Item("Check");
  ASSERT_FALSE(a->SetCheckable(true));
  ASSERT_FALSE(m->Actions().Add(a));
  std::vector<std::string> seen;
  a->Triggered().Attach([&] { seen.push_back(std::string("first:") + (a->Checked() ? "on" : "off")); });
  a->Triggered().Attach([&] { seen.push_back("second"); });
  // The check mark flips before the handlers run, so the first handler already sees it on, and the
  // handlers run in the order they were attached.
  ASSERT_FALSE(a->Trigger());
  EXPECT_EQ(seen, (Strings{"first:on", "second"}));
  EXPECT_TRUE(ReadNativeItems(*m)[0].checked);
  ASSERT_FALSE(a->SetEnabled(false));
  // A disabled action refuses Trigger and runs no handler.
  EXPECT_TRUE(a->Trigger()) << "a disabled action cannot be chosen";
  EXPECT_EQ(seen.size(), 2u);
}

TEST(ActionListTest, RadioMarkMovesWithinTheRunOnlyAndFlagsStay) {
  MenuPtr m = MustMenu();
  ActionPtr outside = Item("Outside"), none = Item("None"), x = Item("X"), y = Item("Y");
  for (auto& r : {outside, none, x, y}) {
    ASSERT_FALSE(r->SetCheckable(true));
    if (r != outside) {
      ASSERT_FALSE(r->SetExclusive(true));
    }
  }
  ASSERT_FALSE(outside->SetChecked(true));
  // Outside is checkable but not exclusive, and the separator keeps it apart from the exclusive
  // run of None, X and Y.
  for (auto& r : {outside, NewSeparatorAction(), none, x, y}) ASSERT_FALSE(m->Actions().Add(r));
  ASSERT_FALSE(none->SetChecked(true));
  ASSERT_FALSE(x->Trigger());  // the user picks X
  auto marks = [&] {
    std::string s;
    for (const NativeItem& i : ReadNativeItems(*m)) {
      if (!i.separator) s += i.checked ? '*' : '.';
    }
    return s;
  };
  // Marks read Outside, None, X, Y: picking X moved the native mark from None to X and left
  // Outside checked.
  EXPECT_EQ(marks(), "*.*.");
  // items[2] is None, since the separator sits at index 1, and exclusive items are shown as radio
  // items.
  EXPECT_TRUE(ReadNativeItems(*m)[2].radio);
  EXPECT_TRUE(none->Checked()) << "the neighbour's own flag is left as it was";
  ASSERT_FALSE(none->SetChecked(true));  // checking it again puts the mark back
  // Checking None again moves the native mark back from X to None.
  EXPECT_EQ(marks(), "**..");
}


// A submenu filled only when it is about to be shown, with `n` items.
MenuPtr LazyMenu(int n, int* filled) {
  MenuPtr m = MustMenu();
  Menu* raw = m.get();
  // The shared flag makes the handler fill the menu only on its first AboutToShow; filled counts
  // how many menus were filled.
  auto done = std::make_shared<bool>(false);
  m->AboutToShow().Attach([raw, n, filled, done] {
    if (std::exchange(*done, true)) return;
    ++*filled;
    for (int i = 0; i < n; ++i) EXPECT_FALSE(raw->Actions().Add(Item("item " + std::to_string(i))));
  });
  return m;
}

TEST(MenuPrepareTest, SmallTreesArePreparedWholeAndLargeOnesLevelByLevel) {
  struct Case {
    const char* name;
    int items_per_submenu;
    int budget;
    int want_filled;  // of the three nested submenus (root -> a -> b, root -> c)
  };
  // The root's own three items count against the budget. With 5 items per submenu and a budget of
  // 100, all three submenus fill; with 60 items, a and c fill but b does not; a budget of 1 is
  // used up by the root's items, so none fill.
  const Case cases[] = {
      {"within budget: every level is ready", 5, 100, 3},
      {"over budget after the first level", 60, 100, 2},
      {"budget spent by the root's own items", 5, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int filled = 0;
    MenuPtr root = MustMenu();
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(root->Actions().Add(Item("top " + std::to_string(i))));
    MenuPtr a = LazyMenu(c.items_per_submenu, &filled), b = LazyMenu(c.items_per_submenu, &filled),
            cm = LazyMenu(c.items_per_submenu, &filled);
    ActionPtr to_a = NewMenuAction(a), to_c = NewMenuAction(cm);
    ASSERT_FALSE(root->Actions().Add(to_a));
    ASSERT_FALSE(root->Actions().Add(to_c));
    ASSERT_FALSE(a->Actions().Add(NewMenuAction(b)));
    PrepareMenuTree(*root, c.budget);
    EXPECT_EQ(filled, c.want_filled);
    // What was not prepared is filled once opened; the handle leads to it.
    ASSERT_EQ(FindMenuByNativeHandle(*root, NativeHandle(*b)), b.get());
    b->PrepareToShow();
    b->PrepareToShow();  // a second opening adds nothing
    // The second PrepareToShow left the count at items_per_submenu, so the fill ran only once.
    EXPECT_EQ(b->Actions().Len(), c.items_per_submenu);
    EXPECT_EQ(Shown(*b).size(), static_cast<size_t>(c.items_per_submenu));
  }
}

TEST(MenuPrepareTest, HiddenSubmenusAndDisposedMenusAreNotPrepared) {
  int filled = 0;
  MenuPtr root = MustMenu();
  MenuPtr hidden = LazyMenu(2, &filled);
  ActionPtr to_hidden = NewMenuAction(hidden);
  // A submenu behind a hidden action is skipped by PrepareMenuTree.
  ASSERT_FALSE(to_hidden->SetVisible(false));
  ASSERT_FALSE(root->Actions().Add(to_hidden));
  PrepareMenuTree(*root);
  EXPECT_EQ(filled, 0);
  MenuPtr gone = LazyMenu(2, &filled);
  gone->Dispose();
  // PrepareToShow on a disposed menu does not fire its AboutToShow handlers.
  gone->PrepareToShow();
  EXPECT_EQ(filled, 0);
  EXPECT_EQ(FindMenuByNativeHandle(*root, nullptr), nullptr);
}

TEST(ActionListTest, LongListsKeepNativeOrderThroughAppendsAndClear) {
  MenuPtr m = MustMenu();
  Strings want;
  for (int i = 0; i < 300; ++i) {
    ActionPtr a = Item("d" + std::to_string(i));
    // Every seventh action, counting from i = 0, is hidden: 43 of the 300, leaving 257 shown.
    if (i % 7 == 0) ASSERT_FALSE(a->SetVisible(false));
    else want.push_back(a->Text());
    ASSERT_FALSE(m->Actions().Add(a));
    ASSERT_TRUE(m->Actions().Add(a)) << "a second insertion of the same action must fail";
  }
  EXPECT_EQ(Shown(*m), want);
  ASSERT_FALSE(m->Actions().Clear());
  EXPECT_EQ(Shown(*m), Strings{});
  // Separators added after a clear still follow the rule.
  ASSERT_FALSE(m->Actions().Add(NewSeparatorAction()));
  ASSERT_FALSE(m->Actions().Add(Item("x")));
  ASSERT_FALSE(m->Actions().Add(NewSeparatorAction()));
  ASSERT_FALSE(m->Actions().Add(Item("y")));
  EXPECT_EQ(Shown(*m), (Strings{"x", "-", "y"}));
}

TEST(ActionListTest, AHoldingMenuKeepsActionsAliveWithoutNativeItems) {
  auto holder = NewHoldingMenu();
  ASSERT_TRUE(holder.has_value());
  MenuPtr shown = MustMenu();
  ActionPtr a = Item("kept");
  ASSERT_FALSE((*holder)->Actions().Add(a));
  ASSERT_FALSE(shown->Actions().Add(a));
  // A holding menu has no native handle, yet it keeps its actions alive.
  EXPECT_EQ(NativeHandle(**holder), nullptr);
  EXPECT_FALSE((*holder)->disposed());
  // Cleared from the shown menu, the action lives on and can come back.
  ASSERT_FALSE(shown->Actions().Clear());
  EXPECT_FALSE(a->released());
  ASSERT_FALSE(a->SetText("renamed"));
  ASSERT_FALSE(a->SetVisible(false));
  ASSERT_FALSE(a->SetVisible(true));
  ASSERT_FALSE(shown->Actions().Add(a));
  EXPECT_EQ(Shown(*shown), Strings{"renamed"});
  // Disposing of the holder drops its references; then it refuses inserts.
  ASSERT_FALSE(shown->Actions().Clear());
  (*holder)->Dispose();
  EXPECT_TRUE((*holder)->disposed());
  EXPECT_TRUE(a->released());
  // A disposed holding menu refuses new actions.
  EXPECT_TRUE((*holder)->Actions().Add(Item("late")));
}

}  // namespace
}  // namespace orvane::kivo
