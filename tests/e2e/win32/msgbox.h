// Message boxes (class "#32770" with the text control 0xFFFF) of another
// process, read and answered the way a person does.
#pragma once

#include "base/win/windows_lean.h"

#include <chrono>
#include <string>
#include <vector>

#include "base/error.h"
#include "wait.h"

namespace orvane::e2e::win32 {

struct MessageBoxButton {
  int id = 0;  // IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7, IDHELP 9 ...
  std::string text;
};

struct MessageBoxInfo {
  HWND window = nullptr;
  std::string title;
  std::string text;  // the message, line ends as the box holds them
  std::vector<MessageBoxButton> buttons;  // in window order
};

// Waits until process `pid` shows a message box and reads it. Dialogs of
// that class without a message text control are not message boxes and are
// skipped. Timeout otherwise.
[[nodiscard]] base::Result<MessageBoxInfo> WaitForMessageBox(DWORD pid,
                                                             std::chrono::milliseconds timeout = kDefaultTimeout);

// Presses the button `id` of the box (BM_CLICK, the button's own click, so
// the box sees a real button press) and waits until the box is gone.
// NotExist when the box has no such button.
[[nodiscard]] base::Error PressMessageBoxButton(const MessageBoxInfo& box, int id,
                                                std::chrono::milliseconds timeout = kDefaultTimeout);

}  // namespace orvane::e2e::win32
