/*
 * Runs fn on a new std::thread and detaches it at once.
 */
#include "base/detached_thread.h"

#include <thread>

namespace orvane::base {

void StartDetachedThread(std::function<void()> fn) { std::thread(std::move(fn)).detach(); }

}  // namespace orvane::base
