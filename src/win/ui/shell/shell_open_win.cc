#include "win/ui/shell/shell_open.h"

#include "base/win/windows_lean.h"

#include <shellapi.h>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "win/ui/shell/com_apartment.h"

namespace orvane::ui {

base::Error shellOpen(std::string_view target) {
  // The watch task and help tasks call this too, not only the UI thread.
  comApartment com;
  std::wstring wide = base::Utf8ToWide(target);
  auto rc = reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Values up to 32 are errors; most are system error codes.
  if (rc <= 32) {
    DWORD code = static_cast<DWORD>(rc == SE_ERR_NOASSOC ? ERROR_NO_ASSOCIATION : rc);
    return base::win::ErrnoError(code);
  }
  return {};
}

}  // namespace orvane::ui
