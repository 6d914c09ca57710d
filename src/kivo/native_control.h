// The backend side of the dialog controls (win32/ or headless/). The
// widgets in widget.h, list_box.h, tool_bar.h ... hold one each; they keep
// the state the application reads back and push every change here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "kivo/canvas.h"
#include "kivo/geometry.h"
#include "kivo/icon.h"

namespace orvane::kivo {

enum class ControlKind { kGroupBox, kListBox, kScrollView, kToolButton, kPushButton, kProgressBar, kLabel };

// UI thread unless a method says otherwise.
class NativeControl {
 public:
  virtual ~NativeControl() = default;
  virtual NativeWindow Handle() const = 0;
  // The window this control's children live in (a scroll view's own window).
  virtual NativeWindow ChildParent() const { return nullptr; }
  // Pixels, in the client coordinates of the window the control lives in.
  virtual void SetBounds(const Rect& px) = 0;
  virtual void SetText(std::string_view text) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  // The text's size in pixels in the control's font at `dpi`.
  virtual Size TextExtent(std::string_view text, int dpi) const = 0;
  // The control's font follows the window's DPI.
  virtual void SetDpi(int dpi) = 0;
  // List box: the shown items.
  virtual void SetItems(const std::vector<std::string>&) {}
  // Tool button: the image, drawn at `px` × `px` pixels before the text.
  virtual void SetImage(const IconPtr&, int) {}
  // Progress bar: range and position messages. Any thread.
  virtual void SetRange(int, int) {}
  virtual void SetPos(int) {}
  // Scroll view: the height of what it shows and the current scroll offset.
  virtual void SetContentHeight(int) {}
  virtual int ScrollOffset() const { return 0; }
};

// Creates a control of `kind` inside the window `parent`. `on_click` runs
// when a button is clicked; `on_scroll` when a scroll view scrolled.
[[nodiscard]] base::Result<std::unique_ptr<NativeControl>> CreateNativeControl(ControlKind kind,
                                                                              NativeWindow parent,
                                                                              std::function<void()> on_click,
                                                                              std::function<void()> on_scroll);

}  // namespace orvane::kivo
