// The tray application's start: the single-instance lock, the service start
// request, the application object, the tray and the message loop. Returns
// when the application has ended or failed to start. Main thread, which
// becomes the UI thread.
#pragma once

#include <string>

#include "base/format.h"

namespace orvane::gui {

// The session's single-instance mutex.
inline constexpr const char* kUIMutexName = "Local\\OrvaneUIMutex";

// logID: the public log ID's 64 hexadecimal digits.
void RunUI(const std::string& logID);

// The tray application's log function: the standard logger with "ui: " in
// front of each line.
base::Logf uiLogf();

}  // namespace orvane::gui
