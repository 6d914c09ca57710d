/*
 * Produces a text dump of this process's threads for a report, cut to a byte limit. dumpAllThreads
 * lists threads from a toolhelp snapshot. It suspends each thread other than the caller, walks its
 * stack with appendStack, then resumes it. describeAddress renders each frame as a module file
 * name plus an offset.
 */
#include "base/win/windows_lean.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <sstream>

#include "base/format.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "win/ui/thread_dump.h"

namespace orvane::ui {
namespace {

constexpr int kMaxFrames = 32;

// Finds the module that holds the address without changing its reference count; an address outside
// every module prints as bare hex.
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
    // Each wide character is copied into a char by value.
    std::string narrow(leaf.begin(), leaf.end());
    return base::Sprintf("%s+0x%x", narrow, pc - reinterpret_cast<DWORD64>(mod));
  }
  return base::Sprintf("0x%x", pc);
}

// Walks a suspended thread's stack with the unwind data of each module.
void appendStack(std::ostringstream& out, HANDLE thread) {
  CONTEXT ctx{};
  ctx.ContextFlags = CONTEXT_FULL;
  if (!::GetThreadContext(thread, &ctx)) {
    out << "  (no context)\n";
    return;
  }
  // The walk stops after kMaxFrames frames or when unwinding yields a zero return address.
  for (int i = 0; i < kMaxFrames && ctx.Rip; ++i) {
    out << "  " << describeAddress(ctx.Rip) << "\n";
    DWORD64 imageBase = 0;
    // A function that has unwind data is unwound by RtlVirtualUnwind, which rewrites ctx in place
    // to the caller's registers, one frame per pass.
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
  }
}

}  // namespace

std::string dumpAllThreads(size_t limit) {
  std::ostringstream out;
  const DWORD self = ::GetCurrentThreadId();
  base::win::UniqueHandle snap(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snap.get() || snap.get() == INVALID_HANDLE_VALUE) return "thread snapshot failed";
  THREADENTRY32 te{};
  te.dwSize = sizeof te;
  for (BOOL ok = ::Thread32First(snap.get(), &te); ok; ok = ::Thread32Next(snap.get(), &te)) {
    // The snapshot lists the threads of every process; only this process's threads are kept.
    if (te.th32OwnerProcessID != ::GetCurrentProcessId()) continue;
    out << "thread " << te.th32ThreadID << (te.th32ThreadID == self ? " (reporting)" : "") << "\n";
    // The reporting thread gets only its header line, because suspending the calling thread would
    // stop this loop.
    if (te.th32ThreadID != self) {
      base::win::UniqueHandle t(::OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION,
                                             FALSE, te.th32ThreadID));
      // A thread that cannot be opened or suspended also gets only its header line.
      if (t.get() && ::SuspendThread(t.get()) != static_cast<DWORD>(-1)) {
        appendStack(out, t.get());
        ::ResumeThread(t.get());
      }
    }
    // The size check runs after each thread, so the text can overshoot by one thread's output
    // before the final resize trims it to limit bytes.
    if (out.tellp() > static_cast<std::streamoff>(limit)) break;
  }
  std::string s = out.str();
  if (s.size() > limit) s.resize(limit);
  return s;
}

base::Error lastWindowsError() {
  DWORD code = ::GetLastError();
  // A last-error code of zero yields an empty Error rather than an error for code 0.
  return code ? base::win::ErrnoError(code) : base::Error();
}

}  // namespace orvane::ui
