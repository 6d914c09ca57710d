// OnDemandTask: a parked task holds no thread, every wake-up is served (by
// the running thread or a new one), the body never runs twice at once, and
// nothing starts after End.
#include "logvane/on_demand_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "support/poll_until.h"

namespace orvane::logvane {
namespace {

// A body that counts its runs and the wake-ups it took, and fails the test
// when two runs overlap.
struct countingBody {
  std::atomic<int> runs{0};
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> wakesTaken{0};
  OnDemandTask* task = nullptr;

  void run() {
    if (inside.fetch_add(1) != 0) ++overlaps;
    ++runs;
    while (task->TakeWakeOrPark()) ++wakesTaken;
    inside.fetch_sub(1);
  }
};

TEST(OnDemandTaskTest, ParkedTaskRestartsOnTheNextWakeUp) {
  countingBody body;
  OnDemandTask task([&] { body.run(); });
  body.task = &task;
  task.Wake();
  ASSERT_TRUE(testing::PollUntil(testing::kWaitLimit, "the first run to park",
                                 [&] { return body.runs.load() == 1 && body.inside.load() == 0; }));
  task.Wake();
  ASSERT_TRUE(testing::PollUntil(testing::kWaitLimit, "a second run after the wake-up",
                                 [&] { return body.runs.load() == 2 && body.inside.load() == 0; }));
  std::thread last = task.End();
  ASSERT_TRUE(last.joinable());
  last.join();
  task.Wake();
  EXPECT_EQ(body.runs.load(), 2) << "a wake-up after End started a thread";
  EXPECT_FALSE(task.End().joinable());
}

// A wake-up that comes while the body runs is taken at its wait point (the
// body goes on) instead of starting a second thread.
TEST(OnDemandTaskTest, WakeUpWhileRunningIsTakenAtTheWaitPoint) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> runs{0};
  std::atomic<int> taken{0};
  OnDemandTask* self = nullptr;
  OnDemandTask task([&] {
    ++runs;
    {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return release; });
    }
    while (self->TakeWakeOrPark()) ++taken;
  });
  self = &task;
  task.Wake();
  ASSERT_TRUE(testing::PollUntil(testing::kWaitLimit, "the body to start", [&] { return runs.load() == 1; }));
  task.Wake();
  task.Wake();  // room for one: the second is dropped
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  std::thread last = task.End();
  last.join();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(taken.load(), 1);
}

// Wake-ups from many threads while runs park and restart: the runs never
// overlap, and once the wake-ups stop the task parks.
TEST(OnDemandTaskTest, RunsNeverOverlapUnderConcurrentWakeUps) {
  countingBody body;
  OnDemandTask task([&] { body.run(); });
  body.task = &task;
  std::vector<std::thread> wakers;
  for (int w = 0; w < 4; ++w) {
    wakers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) task.Wake();
    });
  }
  for (auto& t : wakers) t.join();
  ASSERT_TRUE(testing::PollUntil(testing::kWaitLimit, "the task to park", [&] { return body.inside.load() == 0; }));
  std::thread last = task.End();
  if (last.joinable()) last.join();
  EXPECT_EQ(body.overlaps.load(), 0);
  EXPECT_GE(body.runs.load(), 1);
  EXPECT_LE(body.runs.load() + body.wakesTaken.load(), 2000);
}

}  // namespace
}  // namespace orvane::logvane
