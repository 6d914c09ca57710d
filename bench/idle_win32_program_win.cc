// The smallest Win32 program with a window and a message loop: its working
// set under Wine is what Wine's own DLLs cost every program, the baseline
// that tray_startup_memory subtracts. Prints "ready" once its window exists
// and runs until it is ended.
#include "base/win/windows_lean.h"

#include <cstdio>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = L"OrvaneIdleProgram";
  if (!::RegisterClassW(&wc)) return 1;
  HWND hwnd = ::CreateWindowExW(0, wc.lpszClassName, L"idle", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                instance, nullptr);
  if (!hwnd) return 1;
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return 0;
}
