// The HMENU behind a Menu (Win32 backend).
#pragma once

#include "base/win/windows_lean.h"

namespace orvane::kivo {
class Menu;
namespace win32 {
// Null for a disposed menu.
HMENU HmenuOf(const Menu& menu);
}  // namespace win32
}  // namespace orvane::kivo
