// Keyboard state. UI thread.
#pragma once

#include <cstdint>

namespace orvane::kivo {

inline constexpr int kVirtualKeyControl = 0x11;

// The state of virtual key `vk` as of the message being handled; the high
// bit (0x8000) is set while the key is down.
uint16_t KeyState(int vk);

}  // namespace orvane::kivo
