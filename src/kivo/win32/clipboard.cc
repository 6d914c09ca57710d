/*
 * Wraps the Windows clipboard for UTF-8 text. Clear, SetText and Text each open the clipboard
 * through a scope object that retries while another program holds it, and closes it again when the
 * call returns. Text is exchanged as CF_UNICODETEXT and converted between UTF-8 and UTF-16 at the
 * edges.
 */
#include "kivo/clipboard.h"

#include <cstring>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/windows_lean.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo::clipboard {
namespace {

// Up to 10 attempts with a 20 ms pause between them, which is at most nine pauses, or about 180 ms
// of waiting, before giving up.
constexpr int kOpenAttempts = 10;
constexpr DWORD kOpenRetryMillis = 20;

class OpenClipboardScope {
 public:
  explicit OpenClipboardScope(NativeWindow owner) {
    HWND hwnd = static_cast<HWND>(owner);
    for (int attempt = 0; attempt < kOpenAttempts && !open_; ++attempt) {
      if (attempt > 0) ::Sleep(kOpenRetryMillis);  // another program has it open
      open_ = ::OpenClipboard(hwnd) != FALSE;
    }
    // The error carries the code of the last failed attempt.
    if (!open_) err_ = base::Errorf("kivo: OpenClipboard: %w", base::win::LastError());
  }
  ~OpenClipboardScope() {
    if (open_) ::CloseClipboard();
  }
  const base::Error& error() const { return err_; }

 private:
  bool open_ = false;
  base::Error err_;
};

}  // namespace

base::Error Clear(NativeWindow owner) {
  CheckUiThread();
  OpenClipboardScope scope(owner);
  if (scope.error()) return scope.error();
  if (!::EmptyClipboard()) return base::Errorf("kivo: EmptyClipboard: %w", base::win::LastError());
  return {};
}

base::Error SetText(NativeWindow owner, std::string_view text) {
  CheckUiThread();
  std::wstring wide = base::Utf8ToWide(text);
  OpenClipboardScope scope(owner);
  if (scope.error()) return scope.error();
  // The size includes the terminating null, which c_str() supplies: "hi" takes (2 + 1) * 2 = 6
  // bytes.
  size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  // Clipboard text must be a movable global block; once SetClipboardData succeeds, the system
  // takes the block over.
  HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!mem) return base::Errorf("kivo: GlobalAlloc: %w", base::win::LastError());
  void* p = ::GlobalLock(mem);
  if (!p) {
    base::Error err = base::Errorf("kivo: GlobalLock: %w", base::win::LastError());
    ::GlobalFree(mem);
    return err;
  }
  std::memcpy(p, wide.c_str(), bytes);
  ::GlobalUnlock(mem);
  if (!::SetClipboardData(CF_UNICODETEXT, mem)) {
    base::Error err = base::Errorf("kivo: SetClipboardData: %w", base::win::LastError());
    ::GlobalFree(mem);  // still ours: the system took it only on success
    return err;
  }
  return {};
}

base::Result<std::string> Text() {
  CheckUiThread();
  OpenClipboardScope scope(nullptr);  // reading needs no owner
  if (scope.error()) return base::Fail(scope.error());
  HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
  // Missing text is reported as kNotExist, so callers can tell it apart from a failure to open the
  // clipboard.
  if (!data) return base::Fail(base::Error("kivo: no text on the clipboard", base::ErrorKind::kNotExist));
  auto* p = static_cast<const wchar_t*>(::GlobalLock(data));
  if (!p) return base::Fail(base::Errorf("kivo: GlobalLock: %w", base::win::LastError()));
  // The text is converted up to its terminating null, and the copy is made before the block is
  // unlocked.
  std::string text = base::WideToUtf8(p);
  ::GlobalUnlock(data);
  return text;
}

}  // namespace orvane::kivo::clipboard
