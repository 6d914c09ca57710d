/*
 * Returns GetKeyState's raw 16-bit result for a virtual key; callable on the UI thread only.
 */
#include "kivo/keyboard.h"

#include "base/win/windows_lean.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {

uint16_t KeyState(int vk) {
  CheckUiThread();
  return static_cast<uint16_t>(::GetKeyState(vk));
}

}  // namespace orvane::kivo
