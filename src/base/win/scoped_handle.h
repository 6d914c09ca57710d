// Owners for Windows handles: a handle is owned from the moment it exists and
// closed on every path. get()/release() are explicit; closing keeps the
// caller's last-error value so error reporting after a failed call is intact.
#pragma once

#include "base/win/windows_lean.h"

#include <utility>

namespace orvane::base::win {

template <typename Traits>
class ScopedHandle {
 public:
  using Handle = typename Traits::Handle;

  ScopedHandle() = default;
  explicit ScopedHandle(Handle h) : h_(h) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ScopedHandle(ScopedHandle&& o) noexcept : h_(o.release()) {}
  ScopedHandle& operator=(ScopedHandle&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  ~ScopedHandle() { reset(); }

  bool valid() const { return Traits::IsValid(h_); }
  explicit operator bool() const { return valid(); }
  Handle get() const { return h_; }
  // Gives up ownership.
  [[nodiscard]] Handle release() { return std::exchange(h_, Traits::Invalid()); }
  void reset(Handle h = Traits::Invalid()) {
    Handle old = std::exchange(h_, h);
    if (Traits::IsValid(old)) {
      DWORD last = ::GetLastError();
      Traits::Close(old);
      ::SetLastError(last);
    }
  }
  // For out-parameters of APIs that create the handle: closes the current one.
  Handle* receive() {
    reset();
    return &h_;
  }

 private:
  Handle h_ = Traits::Invalid();
};

struct KernelHandleTraits {  // CreateFile, CreateMutex, OpenProcess ... (null or INVALID_HANDLE_VALUE)
  using Handle = HANDLE;
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { ::CloseHandle(h); }
};
struct HkeyTraits {
  using Handle = HKEY;
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { ::RegCloseKey(h); }
};
struct HmenuTraits {
  using Handle = HMENU;
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { ::DestroyMenu(h); }
};
struct HiconTraits {
  using Handle = HICON;
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { ::DestroyIcon(h); }
};
struct GdiObjectTraits {
  using Handle = HGDIOBJ;
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { ::DeleteObject(h); }
};
struct HwndTraits {
  using Handle = HWND;
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { ::DestroyWindow(h); }
};
struct HmoduleTraits {
  using Handle = HMODULE;
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { ::FreeLibrary(h); }
};
struct LocalMemTraits {  // memory from LocalAlloc / FormatMessage
  using Handle = HLOCAL;
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { ::LocalFree(h); }
};

using UniqueHandle = ScopedHandle<KernelHandleTraits>;
using UniqueHkey = ScopedHandle<HkeyTraits>;
using UniqueHmenu = ScopedHandle<HmenuTraits>;
using UniqueHicon = ScopedHandle<HiconTraits>;
using UniqueGdiObject = ScopedHandle<GdiObjectTraits>;
using UniqueHwnd = ScopedHandle<HwndTraits>;
using UniqueHmodule = ScopedHandle<HmoduleTraits>;
using UniqueLocalMem = ScopedHandle<LocalMemTraits>;
// UniqueScHandle (Service Control Manager) lives with the service code, which
// links advapi32's service API.

}  // namespace orvane::base::win
