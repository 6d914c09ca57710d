// Plain hidden windows of an application-named class, for windows that
// exist only to receive messages. The class is registered once per process
// with the toolkit's shared window procedure and class style 0, before the
// first window of it is created. UI thread, except FindTopLevelWindow and
// SendWindowMessage.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "kivo/canvas.h"

namespace orvane::kivo {

// The native side (backend).
class NativePlainWindow {
 public:
  virtual ~NativePlainWindow() = default;
  virtual NativeWindow Handle() const = 0;
};

class PlainWindow {
 public:
  virtual ~PlainWindow();
  PlainWindow(const PlainWindow&) = delete;
  PlainWindow& operator=(const PlainWindow&) = delete;

  NativeWindow Handle() const { return native_ ? native_->Handle() : nullptr; }
  // Destroys the window; later messages to it go nowhere. Idempotent.
  void Dispose();
  bool Disposed() const { return !native_; }

  // Handles one message; the default passes it to the default handling.
  virtual intptr_t WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam);
  // The system's default handling of a message.
  intptr_t DefaultWndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam);

 protected:
  PlainWindow() = default;
  // Creates the hidden window of `class_name`, owned by `owner` (may be null).
  [[nodiscard]] base::Error Create(std::string_view class_name, NativeWindow owner);

 private:
  std::unique_ptr<NativePlainWindow> native_;
};

[[nodiscard]] base::Result<std::unique_ptr<NativePlainWindow>> CreateNativePlainWindow(PlainWindow* window,
                                                                                      std::string_view class_name,
                                                                                      NativeWindow owner);

// The first top-level window of `class_name` (any title, hidden ones too),
// or null. Any thread.
NativeWindow FindTopLevelWindow(std::string_view class_name);
// Sends `msg` to `window` and waits for its answer (the window's thread
// handles it; across processes on Windows). Any thread.
intptr_t SendWindowMessage(NativeWindow window, uint32_t msg, uintptr_t wparam, intptr_t lparam);

}  // namespace orvane::kivo
