// Started by the session utilities' tests as a child of another process:
// reports what it was given into the file named by ORVANE_CHILD_OUT.
#include "base/win/windows_lean.h"

#include <tlhelp32.h>

#include <string>

namespace {

std::wstring Env(const wchar_t* name) {
  wchar_t buf[4096];
  DWORD n = ::GetEnvironmentVariableW(name, buf, 4096);
  if (n == 0 || n >= 4096) return L"<unset>";
  return std::wstring(buf, n);
}

DWORD ParentPid() {
  HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof(e);
  DWORD self = ::GetCurrentProcessId(), parent = 0;
  for (BOOL ok = ::Process32FirstW(snap, &e); ok; ok = ::Process32NextW(snap, &e)) {
    if (e.th32ProcessID == self) parent = e.th32ParentProcessID;
  }
  ::CloseHandle(snap);
  return parent;
}

}  // namespace

int main() {
  std::wstring out = Env(L"ORVANE_CHILD_OUT");
  if (out == L"<unset>") return 2;
  std::wstring text = L"token=" + Env(L"ORVANE_CHILD_TOKEN") + L"\n" +
                      L"inherited=" + Env(L"ORVANE_PARENT_ONLY") + L"\n" +
                      L"parent=" + std::to_wstring(ParentPid()) + L"\n" +
                      L"args=" + std::wstring(::GetCommandLineW()) + L"\n";
  // Written under another name and renamed, so a reader never sees half.
  std::wstring tmp = out + L".tmp";
  HANDLE f = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  ::WriteFile(f, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
  ::CloseHandle(f);
  return ::MoveFileExW(tmp.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
