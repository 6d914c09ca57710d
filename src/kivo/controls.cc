/*
 * Creates labels and push buttons under a container and sizes them for the box layout. Each New
 * builds the widget and its native control, then hands it to the parent through Adopt; a failure
 * returns before adoption. Native clicks go through Click, which checks the enabled flag.
 */
#include "kivo/controls.h"

#include <algorithm>

#include "kivo/dialog.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {

base::Result<Label*> Label::New(Container* parent, std::string_view text) {
  CheckUiThread();
  std::unique_ptr<Label> l(new Label(parent, parent->dialog()));
  if (base::Error err = l->CreateNative(ControlKind::kLabel)) return base::Fail(err);
  // Set after CreateNative because SetText also pushes the text to the native control.
  l->SetText(text);
  return parent->Adopt(std::move(l));
}

void Label::SetText(std::string_view text) {
  CheckUiThread();
  text_ = std::string(text);
  native_->SetText(text);
}

Size Label::MinSize(int dpi) const { return native_->TextExtent(text_, dpi); }

base::Result<PushButton*> PushButton::New(Container* parent, std::string_view text, std::function<void()> on_click) {
  CheckUiThread();
  std::unique_ptr<PushButton> b(new PushButton(parent, parent->dialog()));
  PushButton* raw = b.get();
  if (base::Error err = b->CreateNative(ControlKind::kPushButton, [raw] { raw->Click(); })) return base::Fail(err);
  b->text_ = std::string(text);
  b->on_click_ = std::move(on_click);
  b->native_->SetText(text);
  return parent->Adopt(std::move(b));
}

void PushButton::SetEnabled(bool enabled) {
  CheckUiThread();
  enabled_ = enabled;
  native_->SetEnabled(enabled);
}

void PushButton::Click() {
  CheckUiThread();
  if (!enabled_) return;
  // A copy runs, so the callable survives even if the button is destroyed during the call.
  auto handler = on_click_;
  if (handler) handler();
}

Size PushButton::MinSize(int dpi) const {
  Size t = native_->TextExtent(text_, dpi);
  // At 96 DPI, text 60×16 gives max(75, 76) = 76 wide by max(23, 24) = 24 high.
  return {std::max(ScaleForDpi(75, dpi), t.width + ScaleForDpi(16, dpi)), std::max(ScaleForDpi(23, dpi), t.height + ScaleForDpi(8, dpi))};
}

}  // namespace orvane::kivo
