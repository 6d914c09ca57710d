// A small program the installer tests start under other names. Modes, by
// its first argument:
//   sleep     waits until it is ended (a tray program to be closed)
//   bundle --record FILE --exit N
//             writes its whole command line (UTF-8) to FILE and exits with
//             N (an installer bundle's quiet uninstall)
//   (none)    writes "parent=<parent pid>" to "<its own path>.started" and
//             exits (the tray program restarted in the desktop)
#include "base/win/windows_lean.h"

#include <tlhelp32.h>

#include <cwchar>
#include <string>

namespace {

void WriteUtf8(const std::wstring& path, const std::wstring& text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
  // Written to a temporary name and renamed, so a reader never sees half.
  const std::wstring tmp = path + L".tmp";
  HANDLE f = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(f);
  ::MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

DWORD ParentPid() {
  HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W e{};
  e.dwSize = sizeof(e);
  DWORD parent = 0;
  for (BOOL ok = ::Process32FirstW(snap, &e); ok; ok = ::Process32NextW(snap, &e)) {
    if (e.th32ProcessID == ::GetCurrentProcessId()) parent = e.th32ParentProcessID;
  }
  ::CloseHandle(snap);
  return parent;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && std::wcscmp(argv[1], L"sleep") == 0) {
    ::Sleep(INFINITE);
    return 0;
  }
  if (argc >= 2 && std::wcscmp(argv[1], L"bundle") == 0) {
    std::wstring record;
    int exit_code = 0;
    for (int i = 2; i + 1 < argc; ++i) {
      if (std::wcscmp(argv[i], L"--record") == 0) record = argv[i + 1];
      if (std::wcscmp(argv[i], L"--exit") == 0) exit_code = _wtoi(argv[i + 1]);
    }
    if (!record.empty()) WriteUtf8(record, ::GetCommandLineW());
    return exit_code;
  }
  wchar_t self[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  WriteUtf8(std::wstring(self, n) + L".started", L"parent=" + std::to_wstring(ParentPid()));
  return 0;
}
