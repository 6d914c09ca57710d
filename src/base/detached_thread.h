// A thread that is never joined: it runs `fn` and ends by itself.
//
// Not std::thread(...).detach(): with the Windows build's threads library a
// detached thread has been seen never to run its function when many threads
// start and end at once (its caller then waited for it forever). On Windows
// the thread is made by the C runtime directly and its handle closed.
#pragma once

#include <functional>

namespace orvane::base {

// Like std::thread, throws std::system_error when the system refuses a new
// thread (the function then does not run).
void StartDetachedThread(std::function<void()> fn);

}  // namespace orvane::base
