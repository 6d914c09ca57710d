// A single-line text box with a cue text (shown greyed while the box is
// empty) and change events. UI thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "kivo/event.h"
#include "kivo/key_event.h"
#include "kivo/widget.h"

namespace orvane::kivo {

// The backend side of an edit box.
class NativeEditBox : public NativeControl {
 public:
  // SetText (from NativeControl) replaces the text without reporting a
  // change; the widget reports it itself.
  virtual void SetCueText(std::string_view text) = 0;
  virtual void SetAccessibleName(std::string_view name) = 0;
  virtual void Focus() = 0;
  // What the control shows now.
  virtual std::string ShownText() const = 0;
  virtual std::string ShownCueText() const = 0;
};

struct EditBoxCallbacks {
  // The user changed the text; gives the whole new text.
  std::function<void(std::string)> on_user_change;
  // A key went down in the box; true when it was handled (the control then
  // ignores it).
  std::function<bool(const KeyEvent&)> on_key;
  // The box received the keyboard focus.
  std::function<void()> on_focus;
};

[[nodiscard]] base::Result<std::unique_ptr<NativeEditBox>> CreateNativeEditBox(NativeWindow parent,
                                                                              EditBoxCallbacks callbacks);

class EditBox : public Widget {
 public:
  [[nodiscard]] static base::Result<EditBox*> New(Container* parent);

  // Replaces the text and raises Changed when it differs.
  void SetText(std::string_view text);
  const std::string& Text() const { return text_; }
  void SetCueText(std::string_view text);
  const std::string& CueText() const { return cue_; }
  // The name screen readers announce for the box.
  void SetAccessibleName(std::string_view name);
  const std::string& AccessibleName() const { return accessible_name_; }
  // Moves the keyboard focus into the box.
  void Focus();

  // Runs with the new text after every change, typed or set.
  Event<const std::string&>& Changed() { return changed_; }
  // Sees every key pressed in the box first; true consumes it.
  void SetKeyHandler(std::function<bool(const KeyEvent&)> handler) { key_handler_ = std::move(handler); }

  // What the user's typing does (the backend calls these): the text became
  // `text`; a key went down (true when the key handler consumed it).
  void UserChangedText(std::string text);
  bool PressKey(const KeyEvent& key);

  NativeEditBox& native_edit() const { return *edit_; }
  Size MinSize(int dpi) const override;
  bool Grows() const override { return false; }

 private:
  using Widget::Widget;
  NativeEditBox* edit_ = nullptr;  // native_, typed
  std::string text_;
  std::string cue_;
  std::string accessible_name_;
  Event<const std::string&> changed_;
  std::function<bool(const KeyEvent&)> key_handler_;
};

}  // namespace orvane::kivo
