#include "base/detached_thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "support/poll_until.h"

namespace orvane::base {
namespace {

// Many threads started in a burst while others end (as a busy program's
// tasks do) each run their function exactly once, and what the function
// captured is released when it ends.
TEST(DetachedThreadTest, EveryThreadOfABurstRunsItsFunctionOnce) {
  constexpr int kThreads = 400;
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<int> runs = std::vector<int>(kThreads, 0);
    int done = 0;
  };
  auto shared = std::make_shared<Shared>();
  for (int i = 0; i < kThreads; ++i) {
    StartDetachedThread([shared, i] {
      std::lock_guard lock(shared->mu);
      ++shared->runs[i];
      ++shared->done;
      shared->cv.notify_all();
    });
  }
  {
    std::unique_lock lock(shared->mu);
    ASSERT_TRUE(shared->cv.wait_for(lock, testing::kWaitLimit, [&] { return shared->done == kThreads; }))
        << shared->done << " of " << kThreads << " threads ran";
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(shared->runs[i], 1) << "thread " << i;
  }
  EXPECT_TRUE(testing::PollUntil(testing::kWaitLimit, "every thread's captures released",
                                 [&] { return shared.use_count() == 1; }));
}

}  // namespace
}  // namespace orvane::base
