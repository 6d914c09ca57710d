#include "kivo/msgbox.h"

#include "base/utf.h"
#include "base/win/windows_lean.h"
#include "kivo/main_window.h"
#include "kivo/stall_meter.h"
#include "kivo/text_limits.h"

namespace orvane::kivo {

int MsgBox(MainWindow* owner, std::string_view title, std::string_view text, uint32_t style) {
  std::wstring wtitle = base::Utf8ToWide(ReplaceNul(title));
  std::wstring wtext = base::Utf8ToWide(ReplaceNul(text));
  HWND hwnd = owner ? static_cast<HWND>(owner->Handle()) : nullptr;
  int answer;
  {
    StallMeter::Modal modal(UiStallMeter());
    answer = ::MessageBoxW(hwnd, wtext.c_str(), wtitle.c_str(), style);
  }
  // The box's own loop may have swallowed the wake message of closures
  // posted meanwhile; wake the main loop again so they run.
  if (owner && owner->HasPosted()) owner->Synchronize(nullptr);
  return answer;
}

}  // namespace orvane::kivo
