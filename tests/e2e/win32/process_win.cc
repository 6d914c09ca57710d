#include "process.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <mutex>
#include <sstream>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"

namespace orvane::e2e::win32 {
namespace {

// Quoting that CommandLineToArgvW and the C runtime undo exactly.
void AppendQuoted(std::wstring& cmd, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    cmd += arg;
    return;
  }
  cmd += L'"';
  for (size_t i = 0;; ++i) {
    size_t slashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++i;
      ++slashes;
    }
    if (i == arg.size()) {
      cmd.append(slashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      cmd.append(slashes * 2 + 1, L'\\');
    } else {
      cmd.append(slashes, L'\\');
    }
    cmd += arg[i];
  }
  cmd += L'"';
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

// The test's environment with the overrides applied, as CreateProcessW
// wants it (NUL-separated, double NUL at the end).
std::wstring EnvironmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& overrides) {
  std::vector<std::wstring> vars;
  if (wchar_t* env = ::GetEnvironmentStringsW()) {
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1) vars.emplace_back(p);
    ::FreeEnvironmentStringsW(env);
  }
  for (const auto& [name, value] : overrides) {
    std::erase_if(vars, [&](const std::wstring& v) {
      // Entries like "=C:=C:\\" (per-drive directories) start with '='.
      size_t eq = v.find(L'=', 1);
      return eq != std::wstring::npos && SameName(std::wstring_view(v).substr(0, eq), name);
    });
    if (!value.empty()) vars.push_back(name + L"=" + value);
  }
  std::wstring block;
  for (const auto& v : vars) {
    block += v;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

// An inheritable handle goes to every child started while it exists, so two
// starts at once on two threads would give each child the other's output
// pipe, and a reader would then wait for both programs to end. One start at
// a time, from making the pipe to closing our copy of its write end.
std::mutex& StartMutex() {
  static std::mutex mu;
  return mu;
}

}  // namespace

Process::~Process() {
  if (Running()) {
    if (base::Error err = Kill(1)) std::fprintf(stderr, "%s\n", err.message().c_str());
  }
  if (!reader_.joinable()) return;
  // The pipe breaks once the program and every process that inherited its
  // write end are gone, which ends the reader's ReadFile.
  std::unique_lock lock(captured_->mu);
  if (captured_->changed.wait_for(lock, kDefaultTimeout, [&] { return captured_->ended; })) {
    lock.unlock();
    reader_.join();
    return;
  }
  std::fprintf(stderr, "e2e: the output pipe of process %d is still open %lld ms after its end (a process it started "
               "holds it); its reader is left behind\n", static_cast<int>(pid_),
               static_cast<long long>(kDefaultTimeout.count()));
  reader_.detach();
}

base::Result<std::unique_ptr<Process>> Process::Start(const std::wstring& program, ProcessOptions options) {
  std::unique_ptr<Process> p(new Process());
  std::wstring cmd;
  AppendQuoted(cmd, program);
  for (const auto& a : options.args) {
    cmd += L' ';
    AppendQuoted(cmd, a);
  }
  std::wstring env = EnvironmentBlock(options.env);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  std::lock_guard start_lock(StartMutex());
  base::win::UniqueHandle write_end, null_in;
  if (options.capture_output) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!::CreatePipe(&r, &w, &sa, 0)) return base::Fail(base::Errorf("e2e: CreatePipe: %w", base::win::LastError()));
    p->captured_->pipe.reset(r);
    write_end.reset(w);
    ::SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
    null_in.reset(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = null_in.get();
    si.hStdOutput = w;
    si.hStdError = w;
  }
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, options.capture_output ? TRUE : FALSE,
                        CREATE_UNICODE_ENVIRONMENT, env.data(),
                        options.working_dir.empty() ? nullptr : options.working_dir.c_str(), &si, &pi)) {
    return base::Fail(base::Errorf("e2e: starting %q: %w", base::WideToUtf8(program), base::win::LastError()));
  }
  ::CloseHandle(pi.hThread);
  p->process_.reset(pi.hProcess);
  p->pid_ = pi.dwProcessId;
  if (options.capture_output) {
    write_end.reset();  // our copy would keep the pipe open after the exit
    p->reader_ = std::jthread([out = p->captured_] { ReadOutput(*out); });
  }
  return p;
}

void Process::ReadOutput(Captured& out) {
  char buf[4096];
  DWORD got = 0;
  while (::ReadFile(out.pipe.get(), buf, sizeof buf, &got, nullptr) && got > 0) {
    std::lock_guard lock(out.mu);
    for (DWORD i = 0; i < got; ++i) {
      if (buf[i] != '\r') out.text += buf[i];
    }
    out.changed.notify_all();
  }
  std::lock_guard lock(out.mu);
  out.ended = true;
  out.changed.notify_all();
}

bool Process::Running() const {
  return ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

namespace {
// How long an ended program's output may take to reach the reader.
constexpr std::chrono::milliseconds kOutputDrainGrace{3000};
}  // namespace

base::Result<uint32_t> Process::WaitForExit(std::chrono::milliseconds timeout) {
  DWORD r = ::WaitForSingleObject(process_.get(), static_cast<DWORD>(timeout.count()));
  if (r == WAIT_TIMEOUT) {
    return base::Fail(base::Error(base::Sprintf("e2e: process %d still running after %v", static_cast<int>(pid_), timeout),
                                  base::ErrorKind::kTimeout));
  }
  if (r != WAIT_OBJECT_0) return base::Fail(base::Errorf("e2e: waiting for process: %w", base::win::LastError()));
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_.get(), &code)) {
    return base::Fail(base::Errorf("e2e: GetExitCodeProcess: %w", base::win::LastError()));
  }
  // The program has ended but the reader may still be draining what it
  // wrote last: wait (briefly) for the pipe's end so that Output and Lines
  // hold everything. A process the program started may keep the pipe open;
  // then the grace ends the wait and the output read so far is what there is.
  if (captured_) {
    std::unique_lock lock(captured_->mu);
    captured_->changed.wait_for(lock, kOutputDrainGrace, [&] { return captured_->ended; });
  }
  return static_cast<uint32_t>(code);
}

base::Error Process::Kill(uint32_t code) {
  if (!::TerminateProcess(process_.get(), code) && Running()) {
    return base::Errorf("e2e: TerminateProcess: %w", base::win::LastError());
  }
  if (::WaitForSingleObject(process_.get(), static_cast<DWORD>(kDefaultTimeout.count())) != WAIT_OBJECT_0) {
    return base::Error(base::Sprintf("e2e: process %d still there %v after TerminateProcess", static_cast<int>(pid_),
                                     kDefaultTimeout),
                       base::ErrorKind::kTimeout);
  }
  return {};
}

std::string Process::Output() const {
  std::lock_guard lock(captured_->mu);
  return captured_->text;
}

std::vector<std::string> Process::Lines() const {
  std::string out = Output();
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(out.substr(start, nl - start));
  }
  return lines;
}

base::Error Process::WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
  auto has_line = [&] {
    std::string wanted = "\n" + line + "\n";
    return ("\n" + captured_->text).find(wanted) != std::string::npos;
  };
  std::unique_lock lock(captured_->mu);
  if (captured_->changed.wait_for(lock, timeout, has_line)) return {};
  return base::Error(base::Sprintf("e2e: process %d printed no line %q within %v; output so far: %q",
                                   static_cast<int>(pid_), line, timeout, captured_->text),
                     base::ErrorKind::kTimeout);
}

base::Result<int> Process::ThreadCount() const { return ThreadCountOf(pid_); }

base::Result<int> Process::HandleCount() const { return HandleCountOf(pid_); }

base::Result<int> ThreadCountOf(DWORD pid) {
  base::win::UniqueHandle snap(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snap) return base::Fail(base::Errorf("e2e: CreateToolhelp32Snapshot: %w", base::win::LastError()));
  THREADENTRY32 te{};
  te.dwSize = sizeof te;
  int n = 0;
  for (BOOL more = ::Thread32First(snap.get(), &te); more; more = ::Thread32Next(snap.get(), &te)) {
    if (te.th32OwnerProcessID == pid) ++n;
  }
  return n;
}

base::Result<uint64_t> Process::WorkingSetSize() const {
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  if (!::GetProcessMemoryInfo(process_.get(), &pmc, sizeof pmc)) {
    return base::Fail(base::Errorf("e2e: GetProcessMemoryInfo: %w", base::win::LastError()));
  }
  return static_cast<uint64_t>(pmc.WorkingSetSize);
}

namespace {

// Handle values are multiples of four and handed out lowest-free first, so a
// process's handles sit below the first long run of free values. A leak only
// pushes the run further up.
constexpr uintptr_t kHandleStep = 4;
constexpr int kFreeRunThatEndsTheTable = 1024;

// Whether `value` names an open handle of `process`, found by duplicating it
// into this process (GetProcessHandleCount gives 0 under Wine). A handle that
// exists but may not be duplicated still counts.
bool IsOpenHandle(HANDLE process, uintptr_t value, bool own) {
  HANDLE h = reinterpret_cast<HANDLE>(value);
  if (own) {
    DWORD flags = 0;
    return ::GetHandleInformation(h, &flags) || ::GetLastError() != ERROR_INVALID_HANDLE;
  }
  HANDLE copy = nullptr;
  if (::DuplicateHandle(process, h, ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    ::CloseHandle(copy);
    return true;
  }
  return ::GetLastError() != ERROR_INVALID_HANDLE;
}

int CountOpenHandles(HANDLE process, bool own) {
  int open = 0;
  int free_run = 0;
  for (uintptr_t value = kHandleStep; free_run < kFreeRunThatEndsTheTable; value += kHandleStep) {
    if (IsOpenHandle(process, value, own)) {
      ++open;
      free_run = 0;
    } else {
      ++free_run;
    }
  }
  return open;
}

}  // namespace

// Not the system handle table (NtQuerySystemInformation): Wine 8's server
// walks an empty process table past its end there and crashes, which a
// process starting at that moment makes likely in a busy suite.
base::Result<int> HandleCountOf(DWORD pid) {
  if (pid == ::GetCurrentProcessId()) return CountOpenHandles(::GetCurrentProcess(), /*own=*/true);
  base::win::UniqueHandle process(::OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid));
  if (!process) return base::Fail(base::Errorf("e2e: OpenProcess(%d): %w", static_cast<int>(pid), base::win::LastError()));
  return CountOpenHandles(process.get(), /*own=*/false);
}

std::wstring BuildTreePath(std::wstring_view relative) {
  wchar_t self[MAX_PATH * 2] = {};
  DWORD n = ::GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));
  std::wstring path(self, n);
  for (int up = 0; up < 2; ++up) {  // drop the file name, then its directory
    size_t slash = path.find_last_of(L"\\/");
    path.resize(slash == std::wstring::npos ? 0 : slash);
  }
  return path + L"\\" + std::wstring(relative);
}

}  // namespace orvane::e2e::win32
