/*
 * Shows the program's error box as a modal OK message with the error icon.
 */
#include "win/ui/error_box.h"

namespace orvane::ui {

void showErrorBox(kivo::MainWindow* owner, std::string_view text) {
  kivo::MsgBox(owner, kErrorBoxTitle, text, kivo::kMsgBoxOK | kivo::kMsgBoxIconError);
}

}  // namespace orvane::ui
