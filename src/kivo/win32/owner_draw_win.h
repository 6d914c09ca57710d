// Owner-drawn menu items (Win32): the toolkit's margins, gutter and check
// column around the content the action's handler measures and paints.
// Called from the window procedure that owns the popup, on the UI thread.
#pragma once

#include "base/win/windows_lean.h"

namespace orvane::kivo::win32 {

// Handle WM_MEASUREITEM / WM_DRAWITEM for menu items; false when the item is
// not an owner-drawn action of ours.
bool MeasureOwnerDrawnItem(HWND hwnd, MEASUREITEMSTRUCT* mis);
bool DrawOwnerDrawnItem(HWND hwnd, DRAWITEMSTRUCT* dis);

}  // namespace orvane::kivo::win32
