// Message boxes, callable from any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvane::kivo {

class MainWindow;

// Styles and answers the application uses (the Win32 values).
inline constexpr uint32_t kMsgBoxOK = 0x0;
inline constexpr uint32_t kMsgBoxYesNo = 0x4;
inline constexpr uint32_t kMsgBoxIconError = 0x10;
inline constexpr uint32_t kMsgBoxIconWarning = 0x30;
inline constexpr uint32_t kMsgBoxIconInformation = 0x40;
inline constexpr uint32_t kMsgBoxHelp = 0x4000;
inline constexpr uint32_t kMsgBoxTaskModal = 0x2000;
inline constexpr int kButtonOK = 1;
inline constexpr int kButtonCancel = 2;
inline constexpr int kButtonYes = 6;
inline constexpr int kButtonNo = 7;

// Shows a modal message box owned by `owner` (null: none) and gives the
// button pressed, 0 when the box could not be shown. NUL characters in title
// and text are shown as "␀". A Help button reports to the owner's help
// handler. Any thread; on the UI thread posted closures wait until the box
// is closed.
int MsgBox(MainWindow* owner, std::string_view title, std::string_view text, uint32_t style);

}  // namespace orvane::kivo
