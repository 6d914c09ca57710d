/*
 * Answers DPI and system-metric questions with the newer user32 per-DPI functions when the running
 * system exports them. These are looked up by name once per process; otherwise the answers fall
 * back to the system DPI read from the screen device context.
 */
#include "kivo/win32/dpi.h"

namespace orvane::kivo::win32 {
namespace {

// Gives null when user32 is not already loaded or does not export name; it never loads the module
// itself.
template <typename Fn>
Fn User32Proc(const char* name) {
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(user32, name))) : nullptr;
}

}  // namespace

int SystemDpi() {
  using Fn = UINT(WINAPI*)();
  // The static initialiser makes the lookup happen only on the first call.
  static const Fn get_dpi_for_system = User32Proc<Fn>("GetDpiForSystem");
  if (get_dpi_for_system) return static_cast<int>(get_dpi_for_system());
  HDC screen = ::GetDC(nullptr);
  int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  // 96 is used when no screen DC is available or the reported value is not positive.
  return dpi > 0 ? dpi : 96;
}

int DpiForWindow(HWND hwnd) {
  using Fn = UINT(WINAPI*)(HWND);
  static const Fn get_dpi_for_window = User32Proc<Fn>("GetDpiForWindow");
  if (get_dpi_for_window && hwnd) {
    UINT dpi = get_dpi_for_window(hwnd);
    // GetDpiForWindow returns 0 for an invalid window; that case falls back to the system DPI.
    if (dpi != 0) return static_cast<int>(dpi);
  }
  return SystemDpi();
}

int MetricForDpi(int index, int dpi) {
  using Fn = int(WINAPI*)(int, UINT);
  static const Fn metrics_for_dpi = User32Proc<Fn>("GetSystemMetricsForDpi");
  if (metrics_for_dpi) return metrics_for_dpi(index, static_cast<UINT>(dpi));
  // Scales the system-DPI metric linearly: a metric of 16 at a system DPI of 96, asked for 144,
  // gives MulDiv(16, 144, 96) = 24.
  return ::MulDiv(::GetSystemMetrics(index), dpi, SystemDpi());
}

}  // namespace orvane::kivo::win32
