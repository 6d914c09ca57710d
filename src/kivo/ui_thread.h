// The UI thread: the thread that made the live main window. Every toolkit
// entry point that only the UI thread may call begins with CheckUiThread(),
// so a call from another thread stops the program at the call instead of
// corrupting a window or a menu later.
//
// The check runs in the headless build and in Debug Windows builds; in a
// Release Windows build it costs nothing. While no main window exists (the
// installer verbs, a send window of its own) there is no UI thread yet and
// every thread passes.
#pragma once

#include <source_location>

namespace orvane::kivo {

#if !defined(_WIN32) || defined(ORVANE_UI_THREAD_CHECKS)
inline constexpr bool kUiThreadChecks = true;
#else
inline constexpr bool kUiThreadChecks = false;
#endif

// Aborts, naming `where`, when called on a thread other than the UI thread.
inline void CheckUiThread(std::source_location where = std::source_location::current());

// True on the UI thread, and on every thread while there is none.
[[nodiscard]] bool OnUiThread();

namespace internal {
// Called by the main window: the calling thread becomes the UI thread, or
// stops being it.
void SetUiThreadToCurrent();
void ClearUiThreadIfCurrent();
[[noreturn]] void UiThreadViolation(const std::source_location& where);
}  // namespace internal

inline void CheckUiThread(std::source_location where) {
  if constexpr (kUiThreadChecks) {
    if (!OnUiThread()) internal::UiThreadViolation(where);
  }
}

}  // namespace orvane::kivo
