// Top-level dialogs with a modal loop: created hidden and without owner,
// filled through their root container, shown, run until closed, and closed
// with a result. UI thread unless a method says otherwise.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "kivo/event.h"
#include "kivo/widget.h"

namespace orvane::kivo {

class Dialog;

// How a dialog's window is made.
struct DialogOptions {
  // The window that owns it (it stays above its owner and goes with it);
  // null: none.
  NativeWindow owner = nullptr;
  // A frame the user can resize, starting at `initial_size` (96-DPI units)
  // and never smaller than what the layout needs.
  bool resizable = false;
  Size initial_size;
};

// The backend's window (win32/ or headless/).
class NativeDialog {
 public:
  virtual ~NativeDialog() = default;
  virtual NativeWindow Handle() const = 0;
  virtual void SetTitle(std::string_view title) = 0;
  // The whole window's size, or its client size, in pixels.
  virtual void SetWindowSize(Size px, bool resizable) = 0;
  virtual void SetClientSize(Size px) = 0;
  virtual Rect ClientRect() const = 0;
  virtual int Dpi() const = 0;
  virtual void Show(bool visible) = 0;
  // The window's place on the desktop in screen pixels, frame included.
  virtual Rect WindowBounds() const = 0;
  virtual void SetWindowBounds(const Rect& px) = 0;
  // Dispatches messages until done() holds (checked after each message and
  // after each Wake).
  virtual void RunModal(const std::function<bool()>& done) = 0;
  // Any thread: makes RunModal check done() again soon.
  virtual void Wake() = 0;
};

[[nodiscard]] base::Result<std::unique_ptr<NativeDialog>> CreateNativeDialog(Dialog* dialog);

class Dialog {
 public:
  // A hidden dialog without owner, titled "", laid out vertically.
  [[nodiscard]] static base::Result<std::unique_ptr<Dialog>> New();
  // A hidden dialog made as `options` say.
  [[nodiscard]] static base::Result<std::unique_ptr<Dialog>> New(const DialogOptions& options);
  ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  NativeWindow Handle() const;
  void SetTitle(std::string_view title);
  const std::string& Title() const { return title_; }
  // Fixes the window's size (minimum and maximum) in 96-DPI units; without
  // it the window takes the smallest size its layout needs.
  void SetFixedSize(Size size);
  // The root container; its layout is the dialog's layout.
  Container& Root() { return *root_; }
  void SetLayout(const BoxLayout& layout);

  // Shows the dialog (restored, if minimised) and brings it to the front.
  void Show();
  void Hide();
  bool Visible() const { return visible_; }

  // Runs the modal loop until the dialog is closed (at once when it was
  // closed after the last Show); gives the result.
  int Run();
  void SetResult(int result) { result_ = result; }
  int Result() const { return result_; }
  // Closes the dialog with `result`: hides it and ends Run.
  void Close(int result);
  // Close from any thread: takes effect in the UI thread's loop.
  void CloseFromAnyThread(int result);
  // The system's close request (the title bar's close button, WM_CLOSE):
  // ends Run with the current result.
  void RequestClose();
  bool Closed() const { return closed_; }

  int Dpi() const;
  // Lays the contents out again for the current size and DPI.
  void Relayout();

  const DialogOptions& Options() const { return options_; }
  // Screen pixels, frame included; a dialog placed before its first Show
  // is not centred.
  Rect WindowBounds() const;
  void SetWindowBounds(const Rect& px);
  // Raised when the dialog closes (Close, or the system's close request).
  Event<>& Closing() { return closing_; }
  // The widget that last took the keyboard focus (null: none yet).
  Widget* FocusedWidget() const { return focused_; }
  // Called by widgets when they take the focus.
  void NoteFocus(Widget* widget) { focused_ = widget; }

 private:
  Dialog() = default;
  void ApplyPendingClose();

  DialogOptions options_;
  std::unique_ptr<NativeDialog> native_;
  std::unique_ptr<Container> root_;
  Widget* focused_ = nullptr;
  Event<> closing_;
  std::string title_;
  std::optional<Size> fixed_size_;
  bool visible_ = false;
  bool closed_ = false;
  bool laying_out_ = false;
  bool sized_ = false;  // a resizable dialog has its first size
  int result_ = 0;
  std::atomic<bool> close_pending_{false};
  std::atomic<int> pending_result_{0};
};

}  // namespace orvane::kivo
