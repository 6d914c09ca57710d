/*
 * Starts the child with CreateProcessW from a command line quoted for the C runtime's parser, and
 * Kill ends it with TerminateProcess, waiting up to 20 seconds for it to exit; the process handle
 * stays open until the destructor.
 */
#include "base/win/windows_lean.h"

#include <cstdio>

#include "base/utf.h"
#include "base/win/last_error.h"
#include "logvane/crash/killable_process.h"

namespace orvane::logvane {
namespace {

// One command-line argument quoted as the C runtime parses it back.
std::wstring QuoteArg(const std::wstring& arg) {
  // An argument without space, tab or quote passes as it is; an empty one is quoted so it still
  // counts as an argument.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes matter only before a quote: there each is doubled and one more escapes the
    // quote, so one backslash then a quote becomes three backslashes then the quote.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  // Trailing backslashes are doubled so they do not escape the closing quote.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

}  // namespace

base::Result<std::unique_ptr<KillableProcess>> KillableProcess::Start(const std::string& program,
                                                                      const std::vector<std::string>& args) {
  std::wstring wprogram = base::Utf8ToWide(program);
  std::wstring cmd = QuoteArg(wprogram);
  for (const std::string& a : args) cmd += L" " + QuoteArg(base::Utf8ToWide(a));
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(wprogram.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return base::Fail(base::Error("CreateProcess " + program + ": " + base::win::LastError().message()));
  }
  ::CloseHandle(pi.hThread);
  return std::unique_ptr<KillableProcess>(new KillableProcess(reinterpret_cast<intptr_t>(pi.hProcess)));
}

KillableProcess::~KillableProcess() {
  Kill();
  ::CloseHandle(reinterpret_cast<HANDLE>(native_));
}

void KillableProcess::Kill() {
  if (gone_) return;
  gone_ = true;
  HANDLE h = reinterpret_cast<HANDLE>(native_);
  ::TerminateProcess(h, 1);
  // A timed-out wait only prints; Kill still returns and the handle is closed later by the
  // destructor.
  if (::WaitForSingleObject(h, 20000) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "child process still there 20s after TerminateProcess\n");
  }
}

}  // namespace orvane::logvane
