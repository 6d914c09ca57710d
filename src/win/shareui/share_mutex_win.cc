/*
 * Windows side of ShareMutex: Create opens the session's named mutex and fails with kExist when
 * another process already made it, so only the first process keeps a handle; the handle moves
 * between objects and Close releases it once.
 */
#include <utility>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/windows_lean.h"
#include "win/shareui/share_mutex.h"

namespace orvane::shareui {

ShareMutex::ShareMutex(ShareMutex&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
ShareMutex& ShareMutex::operator=(ShareMutex&& o) noexcept {
  if (this != &o) {
    Close();
    handle_ = std::exchange(o.handle_, nullptr);
  }
  return *this;
}
ShareMutex::~ShareMutex() { Close(); }

base::Result<ShareMutex> ShareMutex::Create() {
  std::wstring name = base::Utf8ToWide(kShareMutexName);
  // FALSE means the mutex is never acquired; the open handle itself is what marks the name as
  // taken, for as long as it stays open.
  HANDLE h = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (!h) return base::Fail(base::Errorf("CreateMutex: %w", base::win::LastError()));
  // CreateMutexW also succeeds on an existing name, so only GetLastError tells the cases apart,
  // and the extra handle is closed before failing.
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(h);
    return base::Fail(base::Error("CreateMutex: mutex already exists", base::ErrorKind::kExist));
  }
  ShareMutex m;
  m.handle_ = h;
  return m;
}

void ShareMutex::Close() {
  if (handle_) ::CloseHandle(static_cast<HANDLE>(std::exchange(handle_, nullptr)));
}

}  // namespace orvane::shareui
