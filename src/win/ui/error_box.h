// The one error message box of the program: title "Orvane Error", an OK
// button and the error icon. Returns when the user has closed it. Any thread.
#pragma once

#include <string_view>

#include "base/format.h"
#include "kivo/main_window.h"
#include "kivo/msgbox.h"

namespace orvane::ui {

inline constexpr std::string_view kErrorBoxTitle = "Orvane Error";

void showErrorBox(kivo::MainWindow* owner, std::string_view text);

template <typename... Args>
void errorMsgBox(kivo::MainWindow* owner, std::string_view format, const Args&... args) {
  showErrorBox(owner, base::Sprintf(format, args...));
}

}  // namespace orvane::ui
