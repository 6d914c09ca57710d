// The send window's error message box: titled "Orvane", error icon,
// task-modal. Any thread.
#pragma once

#include <string_view>

#include "base/format.h"
#include "base/stdlog.h"
#include "kivo/canvas.h"

namespace orvane::shareui {

inline constexpr uint32_t kMsgBoxStyle = 0x2010;  // MB_ICONERROR | MB_TASKMODAL

// Shows `text` owned by `owner` (null: no owner window); gives the button.
int showMsgBox(kivo::NativeWindow owner, std::string_view text);

// Formats the text, logs it with "%s" and shows it.
template <typename... Args>
void msgboxf(kivo::NativeWindow owner, std::string_view format, const Args&... args) {
  std::string text = base::Sprintf(format, args...);
  base::stdlog::Printf("%s", text);
  (void)showMsgBox(owner, text);
}

}  // namespace orvane::shareui
