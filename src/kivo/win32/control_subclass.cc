/*
 * Implements window subclassing, key handling and accessible names for controls. ControlSubclass
 * replaces a control's window procedure with one shared static procedure and stores itself in a
 * window property. The shared procedure uses that property to find the instance, offer each
 * message to the hook, and pass unhandled messages to the saved original. HandleKeyDown gives a
 * key to the caller's handler first and then moves focus on Tab. Accessible names go through a
 * single COM accessibility service, created on first use and kept for the rest of the process.
 */
#include <oleacc.h>

#include "kivo/win32/control_native.h"

namespace orvane::kivo::win32 {
namespace {

constexpr wchar_t kSubclassProp[] = L"OrvaneKivoSubclass";

// The accessibility service's identifiers (oleacc), spelled out so that the
// program needs no import library for them.
constexpr GUID kClsidAccPropServices = {0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr GUID kIidAccPropServices = {0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
constexpr GUID kPropIdAccName = {0x608d3df8, 0x8128, 0x4aa7, {0xa4, 0x28, 0xf5, 0x5e, 0x49, 0x26, 0x72, 0x91}};

// The service lives as long as the UI thread; made on first use.
IAccPropServices* AccPropServices() {
  // Created once; a failed creation stores null and is never retried, so from then on every name
  // call does nothing.
  static IAccPropServices* services = [] {
    // The UI thread is a single-threaded apartment; a thread already in
    // one (or in another) keeps it.
    (void)::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    void* out = nullptr;
    if (FAILED(::CoCreateInstance(kClsidAccPropServices, nullptr, CLSCTX_INPROC_SERVER, kIidAccPropServices, &out))) {
      return static_cast<IAccPropServices*>(nullptr);
    }
    return static_cast<IAccPropServices*>(out);
  }();
  return services;
}

}  // namespace

ControlSubclass::~ControlSubclass() {
  // Skipped when the window is already destroyed, since neither call can act on it then.
  if (hwnd_ && ::IsWindow(hwnd_)) {
    ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    ::RemovePropW(hwnd_, kSubclassProp);
  }
}

void ControlSubclass::Attach(HWND hwnd, Hook hook) {
  hwnd_ = hwnd;
  hook_ = std::move(hook);
  ::SetPropW(hwnd, kSubclassProp, this);
  original_ = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlSubclass::Proc)));
}

LRESULT ControlSubclass::CallOriginal(UINT msg, WPARAM wparam, LPARAM lparam) const {
  return ::CallWindowProcW(original_, hwnd_, msg, wparam, lparam);
}

LRESULT CALLBACK ControlSubclass::Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) noexcept {
  auto* self = static_cast<ControlSubclass*>(::GetPropW(hwnd, kSubclassProp));
  // Without the property there is no instance to ask, so the message gets default handling.
  if (!self) return ::DefWindowProcW(hwnd, msg, wparam, lparam);
  try {
    LRESULT result = 0;
    if (self->hook_ && self->hook_(msg, wparam, lparam, &result)) return result;
  } catch (...) {
    // A throwing hook counts as not handled.
  }
  return self->CallOriginal(msg, wparam, lparam);
}

KeyDownInfo KeyDownFrom(WPARAM wparam) {
  // GetKeyState is negative when the key was down at the time the current message was queued.
  return {static_cast<int>(wparam), ::GetKeyState(VK_CONTROL) < 0, ::GetKeyState(VK_SHIFT) < 0};
}

bool HandleKeyDown(HWND hwnd, WPARAM wparam, const std::function<bool(const KeyEvent&)>& on_key) {
  const KeyDownInfo k = KeyDownFrom(wparam);
  const KeyEvent key{k.vk, k.ctrl, k.shift};
  if (on_key && on_key(key)) return true;
  // Only Tab or Shift+Tab moves the focus; Ctrl+Tab and every other key unused by on_key is left
  // to the control.
  if (key.vk != kVirtualKeyTab || key.ctrl) return false;
  // Searches the parent's tab stops, backwards with Shift; the key counts as used even when no
  // next stop is found.
  if (HWND next = ::GetNextDlgTabItem(::GetParent(hwnd), hwnd, key.shift ? TRUE : FALSE)) ::SetFocus(next);
  return true;
}

void SetAccessibleName(HWND hwnd, const std::wstring& name) {
  if (IAccPropServices* services = AccPropServices()) {
    (void)services->SetHwndPropStr(hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kPropIdAccName,
                                   name.c_str());
  }
}

void ClearAccessibleName(HWND hwnd) {
  if (IAccPropServices* services = AccPropServices()) {
    MSAAPROPID props[] = {kPropIdAccName};
    (void)services->ClearHwndProps(hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, props, 1);
  }
}

}  // namespace orvane::kivo::win32
