/*
 * A ListView keeps the row count, selection and columns itself and lets the native control pull
 * cell text through callbacks. Native reports (select, double click, key, focus) come back through
 * the lambdas in New, and SelectionChanged or Activated are published only when the kept state
 * changes or a row is used.
 */
#include "kivo/list_view.h"

#include "kivo/dialog.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {

base::Result<ListView*> ListView::New(Container* parent, std::vector<ListColumn> columns) {
  CheckUiThread();
  std::unique_ptr<ListView> l(new ListView(parent, parent->dialog()));
  ListView* raw = l.get();
  ListViewCallbacks callbacks;
  // The native side may ask for rows it still shows after the model shrank or went null;
  // out-of-range cells give empty text instead of reaching the model.
  callbacks.cell_text = [raw](int row, int column) -> std::string {
    if (!raw->model_ || row < 0 || row >= raw->rows_ || column < 0 ||
        column >= static_cast<int>(raw->columns_.size())) {
      return {};
    }
    return raw->model_->CellText(row, column);
  };
  callbacks.on_user_select = [raw](int row) { raw->UserSelected(row); };
  callbacks.on_double_click = [raw](int row) { raw->DoubleClick(row); };
  callbacks.on_key = [raw](const KeyEvent& key) { return raw->PressKey(key); };
  callbacks.on_focus = [raw] { raw->dialog()->NoteFocus(raw); };
  auto native = CreateNativeListView(parent->ChildParent(), std::move(callbacks));
  if (!native) return base::Fail(native.error());
  // The typed pointer is taken before native_ takes ownership, while the unique_ptr still holds
  // it.
  l->list_ = native->get();
  l->native_ = std::move(*native);
  l->native_->SetDpi(l->dialog()->Dpi());
  l->columns_ = std::move(columns);
  l->list_->SetColumns(l->columns_);
  return parent->Adopt(std::move(l));
}

void ListView::SetModel(const ListViewModel* model) {
  CheckUiThread();
  model_ = model;
  // A negative model count is shown as zero rows, so rows_ is never negative and -1 is never
  // dropped below.
  rows_ = model_ ? std::max(0, model_->RowCount()) : 0;
  // For example selected_ 7 with 5 new rows drops to -1 and publishes -1; selected_ 2 stays and
  // publishes nothing.
  const bool dropped = selected_ >= rows_;
  if (dropped) selected_ = -1;
  list_->SetRowCount(rows_);
  list_->SetSelected(selected_);
  if (dropped) selection_changed_.Publish(selected_);
}

void ListView::SetSelected(int row) {
  CheckUiThread();
  if (row < 0 || row >= rows_) row = -1;
  // Pushed even when unchanged, so the row is scrolled into view again.
  list_->SetSelected(row);
  if (row == selected_) return;
  selected_ = row;
  selection_changed_.Publish(selected_);
}

void ListView::UserSelected(int row) {
  CheckUiThread();
  // No push to the native side: the control already shows what the user chose.
  if (row < 0 || row >= rows_) row = -1;
  if (row == selected_) return;
  selected_ = row;
  selection_changed_.Publish(selected_);
}

void ListView::DoubleClick(int row) {
  CheckUiThread();
  if (row < 0 || row >= rows_) return;
  UserSelected(row);
  activated_.Publish(row);
}

bool ListView::PressKey(const KeyEvent& key) {
  CheckUiThread();
  // A copy, so a handler that replaces itself through SetKeyHandler keeps running to its end.
  auto handler = key_handler_;
  if (handler && handler(key)) return true;
  // Only bare Enter with a row selected activates; Ctrl+Enter or Shift+Enter return false.
  if (key.vk == kVirtualKeyReturn && !key.ctrl && !key.shift && selected_ >= 0) {
    activated_.Publish(selected_);
    return true;
  }
  return false;
}

void ListView::SetAccessibleName(std::string_view name) {
  CheckUiThread();
  accessible_name_ = std::string(name);
  list_->SetAccessibleName(name);
}

void ListView::Focus() {
  CheckUiThread();
  list_->Focus();
  dialog()->NoteFocus(this);
}

Size ListView::MinSize(int dpi) const {
  int width = 0;
  for (const ListColumn& c : columns_) width += ScaleForDpi(c.width, dpi);
  // Column widths are summed and capped at 300 units: columns of 100 and 250 sum to 350, so the
  // width becomes the scaled 300.
  return {std::min(width, ScaleForDpi(300, dpi)), ScaleForDpi(100, dpi)};
}

}  // namespace orvane::kivo
