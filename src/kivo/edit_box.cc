/*
 * Builds an edit box whose backend callbacks reach the widget through its raw pointer, and keeps
 * the widget's text in step with the control. Typed and programmatic changes both end in
 * UserChangedText, which drops text that has not changed and raises Changed.
 */
#include "kivo/edit_box.h"

#include "kivo/dialog.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {

base::Result<EditBox*> EditBox::New(Container* parent) {
  CheckUiThread();
  std::unique_ptr<EditBox> e(new EditBox(parent, parent->dialog()));
  EditBox* raw = e.get();
  EditBoxCallbacks callbacks;
  callbacks.on_user_change = [raw](std::string text) { raw->UserChangedText(std::move(text)); };
  callbacks.on_key = [raw](const KeyEvent& key) { return raw->PressKey(key); };
  callbacks.on_focus = [raw] { raw->dialog()->NoteFocus(raw); };
  auto native = CreateNativeEditBox(parent->ChildParent(), std::move(callbacks));
  if (!native) return base::Fail(native.error());
  // Taken before native is moved from, giving typed access to the same control.
  e->edit_ = native->get();
  e->native_ = std::move(*native);
  e->native_->SetDpi(e->dialog()->Dpi());
  return parent->Adopt(std::move(e));
}

void EditBox::SetText(std::string_view text) {
  CheckUiThread();
  if (text == text_) return;
  // The native SetText reports nothing, so the change is raised here.
  edit_->SetText(text);
  UserChangedText(std::string(text));
}

void EditBox::UserChangedText(std::string text) {
  CheckUiThread();
  if (text == text_) return;
  text_ = std::move(text);
  changed_.Publish(text_);
}

bool EditBox::PressKey(const KeyEvent& key) {
  CheckUiThread();
  auto handler = key_handler_;
  // With no handler the key is not consumed, and the control handles it.
  return handler && handler(key);
}

void EditBox::SetCueText(std::string_view text) {
  CheckUiThread();
  cue_ = std::string(text);
  edit_->SetCueText(text);
}

void EditBox::SetAccessibleName(std::string_view name) {
  CheckUiThread();
  accessible_name_ = std::string(name);
  edit_->SetAccessibleName(name);
}

void EditBox::Focus() {
  CheckUiThread();
  edit_->Focus();
  dialog()->NoteFocus(this);
}

Size EditBox::MinSize(int dpi) const {
  // Room for the cue text and a frame around one line.
  Size t = native_->TextExtent(cue_.empty() ? std::string_view("Ag") : std::string_view(cue_), dpi);
  // At 96 DPI, an extent of 20×16 gives 36×24.
  return {t.width + ScaleForDpi(16, dpi), t.height + ScaleForDpi(8, dpi)};
}

}  // namespace orvane::kivo
