// Runs a function on a thread with a stack of a given size, as the Windows
// default (1 MiB) gives every thread that does not ask for more: recursion
// over outside data must fit it. std::thread cannot set a stack size.
#pragma once

#include <cstddef>
#include <functional>

#ifdef _WIN32
#include "base/win/windows_lean.h"
#else
#include <pthread.h>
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
// started. A stack overflow ends the process, which fails the test binary.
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
  ::WaitForSingleObject(h, INFINITE);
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
  if (ok) pthread_join(t, nullptr);
  return ok;
#endif
}

}  // namespace orvane::logvane::testing
