// Headless edit boxes and list views: they record what the control would
// show; a list view's cells are read through its callback, as the real
// control does when it draws them.
#include <algorithm>

#include "kivo/edit_box.h"
#include "kivo/headless/text_input.h"
#include "kivo/list_view.h"

namespace orvane::kivo {
namespace {

// Text is measured as 7 by 16 units a character at 96 DPI, as the other
// headless controls do.
Size HeadlessTextExtent(std::string_view text, int dpi) {
  // Counts UTF-8 bytes, not characters.
  return {ScaleForDpi(7 * static_cast<int>(text.size()), dpi), ScaleForDpi(16, dpi)};
}

class HeadlessEditBox final : public NativeEditBox {
 public:
  explicit HeadlessEditBox(EditBoxCallbacks callbacks) : callbacks_(std::move(callbacks)) {}
  NativeWindow Handle() const override { return const_cast<HeadlessEditBox*>(this); }
  void SetBounds(const Rect&) override {}
  // A program's own SetText fires no change callback; only UserSets does.
  void SetText(std::string_view text) override { text_ = std::string(text); }
  void SetEnabled(bool) override {}
  Size TextExtent(std::string_view text, int dpi) const override { return HeadlessTextExtent(text, dpi); }
  void SetDpi(int) override {}
  void SetCueText(std::string_view text) override { cue_ = std::string(text); }
  void SetAccessibleName(std::string_view) override {}
  void Focus() override {
    if (callbacks_.on_focus) callbacks_.on_focus();
  }
  std::string ShownText() const override { return text_; }
  std::string ShownCueText() const override { return cue_; }

  // Plays a user edit: the text changes first, then on_user_change sees the new text.
  void UserSets(std::string text) {
    text_ = std::move(text);
    if (callbacks_.on_user_change) callbacks_.on_user_change(text_);
  }
  const std::string& text() const { return text_; }
  // False when no key handler is set or the handler declines the key.
  bool Key(const KeyEvent& key) { return callbacks_.on_key && callbacks_.on_key(key); }

 private:
  EditBoxCallbacks callbacks_;
  std::string text_;
  std::string cue_;
};

class HeadlessListView final : public NativeListView {
 public:
  explicit HeadlessListView(ListViewCallbacks callbacks) : callbacks_(std::move(callbacks)) {}
  NativeWindow Handle() const override { return const_cast<HeadlessListView*>(this); }
  void SetBounds(const Rect&) override {}
  void SetText(std::string_view) override {}
  void SetEnabled(bool) override {}
  Size TextExtent(std::string_view text, int dpi) const override { return HeadlessTextExtent(text, dpi); }
  void SetDpi(int) override {}
  void SetColumns(const std::vector<ListColumn>& columns) override {
    // Only the titles are kept; other column settings are dropped.
    titles_.clear();
    for (const ListColumn& c : columns) titles_.push_back(c.title);
  }
  // selected_ is left as is, even when it now lies past the last row.
  void SetRowCount(int rows) override { rows_ = rows; }
  void SetSelected(int row) override { selected_ = row; }
  void SetAccessibleName(std::string_view) override {}
  void Focus() override {
    if (callbacks_.on_focus) callbacks_.on_focus();
  }
  int ShownRowCount() const override { return rows_; }
  std::string ShownCellText(int row, int column) const override {
    // Rows outside 0 to rows_ - 1, or a missing callback, read as an empty cell.
    if (row < 0 || row >= rows_ || !callbacks_.cell_text) return {};
    return callbacks_.cell_text(row, column);
  }
  int ShownSelected() const override { return selected_; }
  std::vector<std::string> ShownColumnTitles() const override { return titles_; }

  void Key(const KeyEvent& key) {
    // The owner's key handler goes first; a handled key skips the default movement.
    if (callbacks_.on_key && callbacks_.on_key(key)) return;
    // An empty list or any Ctrl chord moves nothing.
    if (rows_ == 0 || key.ctrl) return;
    int row = selected_;
    switch (key.vk) {
      // With 5 rows and nothing selected (-1), Down gives row 0, Up gives max(0, -2) = 0, and End
      // gives 4.
      case kVirtualKeyDown: row = std::min(rows_ - 1, row + 1); break;
      case kVirtualKeyUp: row = std::max(0, row - 1); break;
      case kVirtualKeyHome: row = 0; break;
      case kVirtualKeyEnd: row = rows_ - 1; break;
      default: return;
    }
    // Only a real change of row reaches on_user_select.
    if (row == selected_) return;
    selected_ = row;
    if (callbacks_.on_user_select) callbacks_.on_user_select(row);
  }

 private:
  ListViewCallbacks callbacks_;
  std::vector<std::string> titles_;
  int rows_ = 0;
  int selected_ = -1;
};

}  // namespace

base::Result<std::unique_ptr<NativeEditBox>> CreateNativeEditBox(NativeWindow, EditBoxCallbacks callbacks) {
  return std::unique_ptr<NativeEditBox>(std::make_unique<HeadlessEditBox>(std::move(callbacks)));
}

base::Result<std::unique_ptr<NativeListView>> CreateNativeListView(NativeWindow, ListViewCallbacks callbacks) {
  return std::unique_ptr<NativeListView>(std::make_unique<HeadlessListView>(std::move(callbacks)));
}

namespace headless {

void TypeInto(NativeEditBox& box, std::string_view text) {
  // Valid only for boxes made by CreateNativeEditBox here.
  auto& edit = static_cast<HeadlessEditBox&>(box);
  // Fires one change callback per byte: typing "ab" reports "a" then "ab", and a multi-byte
  // character passes through partial UTF-8.
  for (char c : text) edit.UserSets(edit.text() + c);
}

void Backspace(NativeEditBox& box) {
  auto& edit = static_cast<HeadlessEditBox&>(box);
  std::string text = edit.text();
  if (text.empty()) return;
  // One character: a UTF-8 lead byte and its continuation bytes.
  size_t cut = text.size() - 1;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // For "aé" (bytes 61 C3 A9), cut starts at 2 and steps back over the continuation byte A9 to 1,
  // leaving "a".
  text.resize(cut);
  edit.UserSets(std::move(text));
}

// Whether the handler took the key is dropped.
void KeyDown(NativeEditBox& box, const KeyEvent& key) { (void)static_cast<HeadlessEditBox&>(box).Key(key); }

// Unlike the edit box, an unhandled arrow, Home or End moves the selection.
void KeyDown(NativeListView& list, const KeyEvent& key) { static_cast<HeadlessListView&>(list).Key(key); }

}  // namespace headless

}  // namespace orvane::kivo
