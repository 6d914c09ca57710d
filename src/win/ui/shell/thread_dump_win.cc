#include "base/win/windows_lean.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <sstream>
#include <vector>

#include "base/format.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "win/ui/shell/thread_dump.h"

namespace orvane::ui {
namespace {

constexpr int kMaxFrames = 32;
// Stack bytes copied per thread: enough for the frames shown. The walk
// stops where the copy ends.
constexpr size_t kStackCopyBytes = 64 * 1024;
// Zeroed room after the copy: unwinding a frame reads its saved registers
// above the stack pointer, which may lie past the copied part.
constexpr size_t kStackSlackBytes = 16 * 1024;

// What is taken from a thread while it is suspended: its registers and the
// raw words of its stack, into memory allocated before the suspension.
struct capture {
  DWORD tid = 0;
  base::win::UniqueHandle thread;
  bool suspended = false;
  bool haveContext = false;
  CONTEXT ctx{};
  DWORD64 stackBase = 0;  // the original address of stack[0]
  size_t stackBytes = 0;  // copied
  std::vector<unsigned char> stack;  // kStackCopyBytes + kStackSlackBytes
};

// Copies the suspended thread's stack page by page, stopping at the first
// page that cannot be read. ReadProcessMemory fails instead of faulting and
// takes neither the heap nor the loader lock.
size_t copyStack(DWORD64 from, unsigned char* to, size_t max) {
  constexpr size_t kPage = 4096;
  size_t done = 0;
  while (done < max) {
    DWORD64 at = from + done;
    size_t n = std::min<size_t>(max - done, kPage - static_cast<size_t>(at % kPage));
    SIZE_T got = 0;
    if (!::ReadProcessMemory(::GetCurrentProcess(), reinterpret_cast<LPCVOID>(at), to + done, n, &got) || got != n) {
      break;
    }
    done += n;
  }
  return done;
}

// Everything a suspended thread might hold a lock for is kept out of here:
// no allocation, no loader call, no logging, until it runs again.
void captureSuspended(capture& c) {
  if (::SuspendThread(c.thread.get()) == static_cast<DWORD>(-1)) return;
  c.suspended = true;
  c.ctx.ContextFlags = CONTEXT_FULL;
  if (::GetThreadContext(c.thread.get(), &c.ctx)) {
    c.haveContext = true;
    c.stackBase = c.ctx.Rsp;
    c.stackBytes = copyStack(c.ctx.Rsp, c.stack.data(), kStackCopyBytes);
  }
  ::ResumeThread(c.thread.get());
}

std::string describeAddress(DWORD64 pc) {
  HMODULE mod = nullptr;
  if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(pc), &mod) &&
      mod) {
    wchar_t name[MAX_PATH] = {};
    DWORD n = ::GetModuleFileNameW(mod, name, MAX_PATH);
    std::wstring_view full(name, n);
    size_t slash = full.find_last_of(L"\\/");
    std::wstring_view leaf = slash == std::wstring_view::npos ? full : full.substr(slash + 1);
    std::string narrow(leaf.begin(), leaf.end());
    return base::Sprintf("%s+0x%x", narrow, pc - reinterpret_cast<DWORD64>(mod));
  }
  return base::Sprintf("0x%x", pc);
}

// Walks the copied stack with the unwind data of each module, after the
// thread runs again. Stack addresses in the registers are moved into the
// copy, so the walk reads what the stack held at the capture.
void appendStack(std::ostringstream& out, capture& c) {
  if (!c.haveContext) {
    out << "  (no context)\n";
    return;
  }
  CONTEXT ctx = c.ctx;
  const DWORD64 copy = reinterpret_cast<DWORD64>(c.stack.data());
  const DWORD64 origEnd = c.stackBase + c.stackBytes;
  auto intoCopy = [&](DWORD64& reg) {
    if (reg >= c.stackBase && reg < origEnd) reg = copy + (reg - c.stackBase);
  };
  auto inCopy = [&](DWORD64 sp) { return sp >= copy && sp + 8 <= copy + c.stackBytes; };
  intoCopy(ctx.Rsp);
  for (int i = 0; i < kMaxFrames && ctx.Rip; ++i) {
    out << "  " << describeAddress(ctx.Rip) << "\n";
    intoCopy(ctx.Rbp);
    if (!inCopy(ctx.Rsp)) break;
    DWORD64 imageBase = 0;
    PRUNTIME_FUNCTION fn = ::RtlLookupFunctionEntry(ctx.Rip, &imageBase, nullptr);
    if (!fn) {
      // A leaf function: the return address is on top of the stack.
      ctx.Rip = *reinterpret_cast<DWORD64*>(ctx.Rsp);
      ctx.Rsp += 8;
      continue;
    }
    void* handlerData = nullptr;
    DWORD64 establisher = 0;
    ::RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, ctx.Rip, fn, &ctx, &handlerData, &establisher, nullptr);
    intoCopy(ctx.Rsp);
  }
}

}  // namespace

std::string dumpAllThreads(size_t limit) {
  const DWORD self = ::GetCurrentThreadId();
  const DWORD pid = ::GetCurrentProcessId();
  std::vector<capture> threads;
  {
    base::win::UniqueHandle snap(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snap.get() || snap.get() == INVALID_HANDLE_VALUE) return "thread snapshot failed";
    THREADENTRY32 te{};
    te.dwSize = sizeof te;
    for (BOOL ok = ::Thread32First(snap.get(), &te); ok; ok = ::Thread32Next(snap.get(), &te)) {
      if (te.th32OwnerProcessID != pid) continue;
      capture& c = threads.emplace_back();
      c.tid = te.th32ThreadID;
    }
  }
  // Every buffer and handle is ready before the first thread stops.
  for (capture& c : threads) {
    if (c.tid == self) continue;
    c.thread = base::win::UniqueHandle(::OpenThread(
        THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, c.tid));
    if (c.thread.get()) c.stack.assign(kStackCopyBytes + kStackSlackBytes, 0);
  }
  for (capture& c : threads) {
    if (c.thread.get()) captureSuspended(c);
  }

  std::ostringstream out;
  for (capture& c : threads) {
    out << "thread " << c.tid << (c.tid == self ? " (reporting)" : "") << "\n";
    if (c.suspended) appendStack(out, c);
    if (out.tellp() > static_cast<std::streamoff>(limit)) break;
  }
  std::string s = out.str();
  if (s.size() > limit) s.resize(limit);
  return s;
}

base::Error lastWindowsError() {
  DWORD code = ::GetLastError();
  return code ? base::win::ErrnoError(code) : base::Error();
}

}  // namespace orvane::ui
