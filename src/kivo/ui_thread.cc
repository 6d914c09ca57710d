/*
 * Keeps the UI thread's id in one atomic. A default-constructed id means there is no UI thread,
 * and then every thread passes the check. The main window sets and clears the id, and a violation
 * prints the call site and aborts.
 */
#include "kivo/ui_thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace orvane::kivo {
namespace {

// One per process: there is one message loop that owns the toolkit objects.
std::atomic<std::thread::id> g_ui_thread{};

}  // namespace

bool OnUiThread() {
  auto ui = g_ui_thread.load(std::memory_order_acquire);
  return ui == std::thread::id{} || ui == std::this_thread::get_id();
}

namespace internal {

void SetUiThreadToCurrent() { g_ui_thread.store(std::this_thread::get_id(), std::memory_order_release); }

void ClearUiThreadIfCurrent() {
  auto self = std::this_thread::get_id();
  // The compare-exchange clears the id only while the caller is still the recorded thread, so
  // another thread's registration stays in place.
  g_ui_thread.compare_exchange_strong(self, std::thread::id{}, std::memory_order_acq_rel);
}

void UiThreadViolation(const std::source_location& where) {
  std::fprintf(stderr, "kivo: %s called off the UI thread (%s:%u)\n", where.function_name(), where.file_name(),
               static_cast<unsigned>(where.line()));
  std::fflush(stderr);
  std::abort();
}

}  // namespace internal
}  // namespace orvane::kivo
