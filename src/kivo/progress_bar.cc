/*
 * Creates the fixed-size progress bar control. Its range and position are mirrored in atomics, so
 * Pos and RangeMax read the stored values without touching the native control.
 */
#include "kivo/progress_bar.h"

#include "kivo/dialog.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {

base::Result<ProgressBar*> ProgressBar::New(Container* parent, Size size) {
  CheckUiThread();
  std::unique_ptr<ProgressBar> p(new ProgressBar(parent, parent->dialog(), size));
  if (base::Error err = p->CreateNative(ControlKind::kProgressBar)) return base::Fail(err);
  return parent->Adopt(std::move(p));
}

void ProgressBar::SetRange(int lo, int hi) {
  lo_ = lo;
  hi_ = hi;
  native_->SetRange(lo, hi);
}

void ProgressBar::SetPos(int pos) {
  pos_ = pos;
  native_->SetPos(pos);
}

// size_ is in the 96-DPI units given to New and is scaled to pixels at dpi.
Size ProgressBar::MinSize(int dpi) const { return {ScaleForDpi(size_.width, dpi), ScaleForDpi(size_.height, dpi)}; }

}  // namespace orvane::kivo
