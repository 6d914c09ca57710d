// A stand-in for the Wintun driver library (wintun.dll) with the two entry
// points the uninstaller calls. Each call is appended as one line to
// "wintun-calls.log" beside the library, so a test sees which copy was
// loaded and what it was asked:
//   WintunSetLogger(set) / WintunSetLogger(null)
//   WintunDeleteDriver
// WintunDeleteDriver sends "deleting the driver" to the logger, then
// succeeds, unless ORVANE_TEST_WINTUN_ERROR holds a Windows error code: then
// it fails with that code.
#include "base/win/windows_lean.h"

#include <cwchar>
#include <string>

namespace {

using LoggerCallback = void(CALLBACK*)(int level, DWORD64 timestamp, LPCWSTR message);

HMODULE g_module = nullptr;
LoggerCallback g_logger = nullptr;

void Record(const char* line) {
  wchar_t path[MAX_PATH];
  DWORD n = ::GetModuleFileNameW(g_module, path, MAX_PATH);
  std::wstring log(path, n);
  log.resize(log.find_last_of(L'\\') + 1);
  log += L"wintun-calls.log";
  HANDLE f = ::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  std::string text = std::string(line) + "\n";
  DWORD written = 0;
  ::WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(f);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

__declspec(dllexport) void WINAPI WintunSetLogger(LoggerCallback logger) {
  g_logger = logger;
  Record(logger ? "WintunSetLogger(set)" : "WintunSetLogger(null)");
}

__declspec(dllexport) BOOL WINAPI WintunDeleteDriver() {
  Record("WintunDeleteDriver");
  if (g_logger) g_logger(0, 0, L"deleting the driver");
  wchar_t code[32];
  if (::GetEnvironmentVariableW(L"ORVANE_TEST_WINTUN_ERROR", code, 32) > 0) {
    ::SetLastError(static_cast<DWORD>(_wtoi(code)));
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
