/*
 * Builds a native list box and fills it from a ListModel by copying every item's text up front.
 */
#include "kivo/list_box.h"

#include "kivo/dialog.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {

base::Result<ListBox*> ListBox::New(Container* parent) {
  CheckUiThread();
  std::unique_ptr<ListBox> l(new ListBox(parent, parent->dialog()));
  if (base::Error err = l->CreateNative(ControlKind::kListBox)) return base::Fail(err);
  return parent->Adopt(std::move(l));
}

void ListBox::SetModel(const ListModel* model) {
  CheckUiThread();
  model_ = model;
  // Null model leaves items_ empty, so the native list is cleared.
  items_.clear();
  if (model_) {
    const int n = model_->ItemCount();
    // A negative count reserves nothing, and the loop below never runs.
    items_.reserve(n > 0 ? n : 0);
    for (int i = 0; i < n; ++i) items_.push_back(model_->Value(i));
  }
  native_->SetItems(items_);
}

// 100 by 50 in 96-DPI units, scaled to `dpi`.
Size ListBox::MinSize(int dpi) const { return {ScaleForDpi(100, dpi), ScaleForDpi(50, dpi)}; }

}  // namespace orvane::kivo
