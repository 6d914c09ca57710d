/*
 * Starts fn on a thread made by _beginthreadex and closes the thread's handle, passing the
 * function to it on the heap.
 */
#include "base/detached_thread.h"

#include <errno.h>
#include <process.h>

#include <memory>
#include <system_error>

#include "base/win/windows_lean.h"

namespace orvane::base {
namespace {

unsigned __stdcall RunDetached(void* arg) {
  // Takes ownership, so the function is freed after it returns.
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(arg));
  (*fn)();
  return 0;
}

}  // namespace

void StartDetachedThread(std::function<void()> fn) {
  auto owned = std::make_unique<std::function<void()>>(std::move(fn));
  uintptr_t h = ::_beginthreadex(nullptr, 0, RunDetached, owned.get(), 0, nullptr);
  // On failure, owned still holds the function and frees it as the exception leaves.
  if (h == 0) throw std::system_error(errno, std::generic_category(), "start thread");
  owned.release();  // the thread owns it now
  ::CloseHandle(reinterpret_cast<HANDLE>(h));
}

}  // namespace orvane::base
