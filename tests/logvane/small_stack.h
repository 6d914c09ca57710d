// Runs a function on a thread with a stack of a given size, as the Windows
// default (1 MiB) gives every thread that does not ask for more: recursion
// over outside data must fit it. std::thread cannot set a stack size.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>

#ifdef _WIN32
#include "base/win/windows_lean.h"
#else
#include <pthread.h>
#include <time.h>
#endif

namespace orvane::logvane::testing {

inline constexpr size_t kWindowsDefaultStack = 1024 * 1024;

// ThreadSanitizer's instrumented frames are larger than the product's: the
// deepest nesting the parsers accept needed about 1.25 MiB there (measured),
// so that build runs with twice the stack asked for. The 1 MiB bound itself
// is proven by the Windows build and the address-sanitizer build.
#if defined(__SANITIZE_THREAD__)
inline constexpr size_t kSanitizerStackScale = 2;
#else
inline constexpr size_t kSanitizerStackScale = 1;
#endif

// Runs fn on a new thread with `stack_bytes` of stack (times
// kSanitizerStackScale) and waits for it. False when the thread could not be
// started. A stack overflow ends the process, which fails the test binary;
// so does a thread still running after kSmallStackLimit (a parser that never
// returns), with the reason on standard error.
inline constexpr int kSmallStackLimitSeconds = 120;

[[noreturn]] inline void SmallStackThreadStuck() {
  std::fprintf(stderr, "timed out after %ds waiting for the small-stack thread; ending the test process\n",
               kSmallStackLimitSeconds);
  std::fflush(stderr);
  std::abort();
}

inline bool RunOnStack(size_t stack_bytes, const std::function<void()>& fn) {
  stack_bytes *= kSanitizerStackScale;
#ifdef _WIN32
  struct Start {
    static DWORD WINAPI Run(LPVOID arg) {
      (*static_cast<const std::function<void()>*>(arg))();
      return 0;
    }
  };
  HANDLE h = ::CreateThread(nullptr, stack_bytes, &Start::Run, const_cast<std::function<void()>*>(&fn),
                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (h == nullptr) return false;
  if (::WaitForSingleObject(h, kSmallStackLimitSeconds * 1000) != WAIT_OBJECT_0) SmallStackThreadStuck();
  ::CloseHandle(h);
  return true;
#else
  struct Start {
    static void* Run(void* arg) {
      (*static_cast<const std::function<void()>*>(arg))();
      return nullptr;
    }
  };
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t t;
  bool ok = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
            pthread_create(&t, &attr, &Start::Run, const_cast<std::function<void()>*>(&fn)) == 0;
  pthread_attr_destroy(&attr);
  if (ok) {
    timespec limit{};
    clock_gettime(CLOCK_REALTIME, &limit);
    limit.tv_sec += kSmallStackLimitSeconds;
    if (pthread_timedjoin_np(t, nullptr, &limit) != 0) SmallStackThreadStuck();
  }
  return ok;
#endif
}

}  // namespace orvane::logvane::testing
