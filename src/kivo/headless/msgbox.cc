/*
 * Shows a message box through the Desktop with NULs replaced in title and text. If the owner has
 * posted work waiting, it calls Synchronize(nullptr) before returning the answer.
 */
#include "kivo/msgbox.h"

#include "kivo/headless/desktop.h"
#include "kivo/main_window.h"
#include "kivo/text_limits.h"

namespace orvane::kivo {

int MsgBox(MainWindow* owner, std::string_view title, std::string_view text, uint32_t style) {
  int answer = headless::Desktop::Get().ShowMsgBox(owner, ReplaceNul(title), ReplaceNul(text), style);
  if (owner && owner->HasPosted()) owner->Synchronize(nullptr);
  return answer;
}

}  // namespace orvane::kivo
