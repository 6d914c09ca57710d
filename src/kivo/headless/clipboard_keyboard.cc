/*
 * Routes the clipboard calls and KeyState to the in-memory Desktop, each after checking that it
 * runs on the UI thread; KeyState reports a held key as 0x8000, the high bit, and any other key as
 * 0.
 */
#include "kivo/clipboard.h"
#include "kivo/headless/desktop.h"
#include "kivo/keyboard.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {

namespace clipboard {
base::Error Clear(NativeWindow) {
  CheckUiThread();
  return headless::Desktop::Get().ClipboardClear();
}
base::Error SetText(NativeWindow, std::string_view text) {
  CheckUiThread();
  return headless::Desktop::Get().ClipboardSetText(std::string(text));
}
base::Result<std::string> Text() {
  CheckUiThread();
  return headless::Desktop::Get().ClipboardText();
}
}  // namespace clipboard

uint16_t KeyState(int vk) {
  CheckUiThread();
  return headless::Desktop::Get().KeyDown(vk) ? 0x8000 : 0;
}

}  // namespace orvane::kivo
