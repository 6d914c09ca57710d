// A key press as the controls report it: the virtual key and the modifier
// keys held with it.
#pragma once

namespace orvane::kivo {

inline constexpr int kVirtualKeyTab = 0x09;
inline constexpr int kVirtualKeyReturn = 0x0D;
inline constexpr int kVirtualKeyEscape = 0x1B;
inline constexpr int kVirtualKeyPageUp = 0x21;
inline constexpr int kVirtualKeyPageDown = 0x22;
inline constexpr int kVirtualKeyEnd = 0x23;
inline constexpr int kVirtualKeyHome = 0x24;
inline constexpr int kVirtualKeyUp = 0x26;
inline constexpr int kVirtualKeyDown = 0x28;

struct KeyEvent {
  int vk = 0;  // virtual key; letters are their upper-case ASCII code
  bool ctrl = false;
  bool shift = false;
  bool operator==(const KeyEvent&) const = default;
};

}  // namespace orvane::kivo
