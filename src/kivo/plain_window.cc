/*
 * Backs PlainWindow with a backend window. Create attaches it, WndProc passes messages to the
 * system handling by default, and Dispose or the destructor destroys the window by dropping
 * native_.
 */
#include "kivo/plain_window.h"

#include "kivo/ui_thread.h"

namespace orvane::kivo {

PlainWindow::~PlainWindow() { Dispose(); }

void PlainWindow::Dispose() {
  CheckUiThread();
  native_.reset();
}

intptr_t PlainWindow::WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  return DefaultWndProc(msg, wparam, lparam);
}

base::Error PlainWindow::Create(std::string_view class_name, NativeWindow owner) {
  CheckUiThread();
  auto native = CreateNativePlainWindow(this, class_name, owner);
  if (!native) return native.error();
  native_ = std::move(*native);
  return {};
}

}  // namespace orvane::kivo
