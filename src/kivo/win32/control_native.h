// Win32 natives of the dialog controls: what the windows that hold controls
// (dialogs, scroll views) call when a child control reports a click or asks
// to be drawn.
#pragma once

#include "base/win/windows_lean.h"

namespace orvane::kivo::win32 {

// Routes WM_COMMAND (button clicks) and WM_DRAWITEM from a child control to
// the control's native. True when the message was one of those and was
// handled, with *result set.
bool RouteChildMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result);

// The dialog font for `dpi` (the system's message font scaled); the caller
// owns it.
HFONT CreateMessageFont(int dpi);

}  // namespace orvane::kivo::win32
