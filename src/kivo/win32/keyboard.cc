#include "kivo/keyboard.h"

#include "base/win/windows_lean.h"

namespace orvane::kivo {

uint16_t KeyState(int vk) { return static_cast<uint16_t>(::GetKeyState(vk)); }

}  // namespace orvane::kivo
