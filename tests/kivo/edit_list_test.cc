// The edit box and the virtual list view, on both backends: what the user
// does reaches the widget's events, and what the widget holds is what the
// control shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "kivo/dialog.h"
#include "kivo/edit_box.h"
#include "kivo/list_view.h"
#include "test_shell.h"

namespace orvane::kivo {
namespace {

// Rows "r0" .. "rN-1" with cells "rI:cJ"; counts the cells asked for.
class CountingModel final : public ListViewModel {
 public:
  explicit CountingModel(int rows) : rows_(rows) {}
  int RowCount() const override { return rows_; }
  std::string CellText(int row, int column) const override {
    ++asked_;
    return base::Sprintf("r%d:c%d", row, column);
  }
  void set_rows(int rows) { rows_ = rows; }
  int asked() const { return asked_; }

 private:
  int rows_;
  mutable int asked_ = 0;
};

struct Fixture {
  std::unique_ptr<Dialog> dialog;
  EditBox* box = nullptr;
  ListView* list = nullptr;
};

Fixture Make() {
  Fixture f;
  auto d = Dialog::New(DialogOptions{nullptr, true, {400, 300}});
  EXPECT_TRUE(d) << d.error().message();
  f.dialog = std::move(*d);
  auto box = EditBox::New(&f.dialog->Root());
  EXPECT_TRUE(box) << box.error().message();
  f.box = *box;
  auto list = ListView::New(&f.dialog->Root(), {{"Device", 120}, {"Address", 100}});
  EXPECT_TRUE(list) << list.error().message();
  f.list = *list;
  f.dialog->Show();
  return f;
}

TEST(EditBoxTest, TypingAndSettingReportEachChangeOnceAndTheControlShowsTheText) {
  Fixture f = Make();
  std::vector<std::string> seen;
  f.box->Changed().Attach([&](const std::string& text) { seen.push_back(text); });
  f.box->SetCueText("Search by name");
  EXPECT_EQ(f.box->native_edit().ShownCueText(), "Search by name");

  testing::TypeInto(*f.box, "ab");
  testing::Backspace(*f.box);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "ab", "a"}));
  EXPECT_EQ(f.box->Text(), "a");

  // Set by the program: reported once, not again for the same text.
  f.box->SetText("100.64");
  f.box->SetText("100.64");
  EXPECT_EQ(seen.back(), "100.64");
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(f.box->native_edit().ShownText(), "100.64");
  // Typing goes on after the set text.
  testing::TypeInto(*f.box, ".");
  EXPECT_EQ(f.box->Text(), "100.64.");
}

TEST(EditBoxTest, TheKeyHandlerSeesKeysWithModifiersAndAConsumedKeyTypesNothing) {
  Fixture f = Make();
  std::vector<KeyEvent> keys;
  f.box->SetKeyHandler([&](const KeyEvent& k) {
    keys.push_back(k);
    return k.vk == kVirtualKeyReturn || (k.ctrl && k.shift && k.vk == 'C');
  });
  testing::TypeInto(*f.box, "x");
  testing::KeyDown(*f.box, {kVirtualKeyReturn, false, false});
  testing::KeyDown(*f.box, {'C', true, true});
  testing::KeyDown(*f.box, {kVirtualKeyDown, false, false});
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[1], (KeyEvent{'C', true, true}));
  EXPECT_EQ(keys[2].vk, kVirtualKeyDown);
  // Neither Enter nor Ctrl+Shift+C left a character in the box.
  EXPECT_EQ(f.box->Text(), "x");
  EXPECT_EQ(f.box->native_edit().ShownText(), "x");
}

TEST(ListViewTest, ShowsTheModelsRowsAndHeadersAndAsksOnlyForCellsItShows) {
  Fixture f = Make();
  EXPECT_EQ(f.list->native_list().ShownColumnTitles(), (std::vector<std::string>{"Device", "Address"}));
  CountingModel model(10000);
  f.list->SetModel(&model);
  EXPECT_EQ(f.list->RowCount(), 10000);
  EXPECT_EQ(f.list->native_list().ShownRowCount(), 10000);
  EXPECT_EQ(f.list->native_list().ShownCellText(9999, 1), "r9999:c1");
  // A virtual list: far fewer cells than the 20,000 it holds.
  EXPECT_LT(model.asked(), 1000);

  // The model shrank: the control follows, a selection past the end goes.
  f.list->SetSelected(50);
  std::vector<int> selections;
  f.list->SelectionChanged().Attach([&](int row) { selections.push_back(row); });
  model.set_rows(3);
  f.list->SetModel(&model);
  EXPECT_EQ(f.list->native_list().ShownRowCount(), 3);
  EXPECT_EQ(f.list->Selected(), -1);
  EXPECT_EQ(f.list->native_list().ShownSelected(), -1);
  EXPECT_EQ(selections, (std::vector<int>{-1}));
  f.list->SetModel(nullptr);
  EXPECT_EQ(f.list->native_list().ShownRowCount(), 0);
}

TEST(ListViewTest, SelectionArrowKeysEnterAndDoubleClick) {
  Fixture f = Make();
  CountingModel model(5);
  f.list->SetModel(&model);
  std::vector<int> selections, activations;
  f.list->SelectionChanged().Attach([&](int row) { selections.push_back(row); });
  f.list->Activated().Attach([&](int row) { activations.push_back(row); });

  f.list->SetSelected(1);
  EXPECT_EQ(f.list->native_list().ShownSelected(), 1);
  f.list->SetSelected(99);  // out of range: none
  EXPECT_EQ(f.list->Selected(), -1);
  EXPECT_EQ(f.list->native_list().ShownSelected(), -1);
  f.list->SetSelected(1);
  f.list->Focus();
  // The control moves the selection itself and reports it.
  testing::KeyDown(*f.list, {kVirtualKeyDown, false, false});
  EXPECT_EQ(f.list->Selected(), 2);
  EXPECT_EQ(f.list->native_list().ShownSelected(), 2);
  testing::KeyDown(*f.list, {kVirtualKeyUp, false, false});
  EXPECT_EQ(f.list->Selected(), 1);
  EXPECT_EQ(selections, (std::vector<int>{1, -1, 1, 2, 1}));

  testing::KeyDown(*f.list, {kVirtualKeyReturn, false, false});
  EXPECT_EQ(activations, (std::vector<int>{1}));
  testing::DoubleClickRow(*f.list, 3);
  EXPECT_EQ(activations, (std::vector<int>{1, 3}));
  EXPECT_EQ(f.list->Selected(), 3);

  // A key the handler takes does not move the selection.
  f.list->SetKeyHandler([](const KeyEvent& k) { return k.vk == kVirtualKeyUp; });
  testing::KeyDown(*f.list, {kVirtualKeyUp, false, false});
  EXPECT_EQ(f.list->Selected(), 3);
}

TEST(ListViewTest, FocusIsTrackedByTheDialogAndAccessibleNamesAreKept) {
  Fixture f = Make();
  f.box->SetAccessibleName("Search devices");
  f.list->SetAccessibleName("Devices");
  EXPECT_EQ(f.box->AccessibleName(), "Search devices");
  EXPECT_EQ(f.list->AccessibleName(), "Devices");
  f.list->Focus();
  EXPECT_EQ(f.dialog->FocusedWidget(), f.list);
  f.box->Focus();
  EXPECT_EQ(f.dialog->FocusedWidget(), f.box);
}

TEST(DialogOptionsTest, AResizableDialogKeepsTheBoundsItIsGivenAndReportsClosing) {
  Fixture f = Make();
  Rect placed = f.dialog->WindowBounds();
  EXPECT_GT(placed.width, 0);
  Rect wanted{placed.x + 10, placed.y + 10, placed.width + 40, placed.height + 30};
  f.dialog->SetWindowBounds(wanted);
  EXPECT_EQ(f.dialog->WindowBounds(), wanted);
  int closings = 0;
  f.dialog->Closing().Attach([&] { ++closings; });
  f.dialog->RequestClose();
  f.dialog->RequestClose();
  EXPECT_EQ(closings, 1);
  EXPECT_FALSE(f.dialog->Visible());
}

}  // namespace
}  // namespace orvane::kivo
