// The application's background tasks at exit: a bounded wait that gives up
// on a task that does not end, and a group that may go before its tasks.
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "win/ui/task_group.h"

namespace orvane::ui {
namespace {

using namespace std::chrono_literals;

TEST(TaskGroup, WaitUntilSeesEveryTaskEnd) {
  taskGroup g;
  std::promise<void> go;
  std::shared_future<void> started = go.get_future().share();
  for (int i = 0; i < 4; ++i) g.Go([started] { started.wait(); });
  EXPECT_EQ(g.Running(), 4);
  go.set_value();
  EXPECT_TRUE(g.WaitUntil(std::chrono::steady_clock::now() + 20s)) << "four finished tasks were not seen to end";
  EXPECT_EQ(g.Running(), 0);
}

// The task left running at exit: the wait gives up at its deadline, the
// group goes away, and the task still ends cleanly later (the address
// sanitizer would see it touch freed bookkeeping).
TEST(TaskGroup, AbandonedTaskOutlivesItsGroup) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> alive = captured;
  {
    taskGroup g;
    g.Go([released, captured = std::move(captured)] { released.wait(); });
    EXPECT_FALSE(g.WaitUntil(std::chrono::steady_clock::now() + 50ms));
    EXPECT_EQ(g.Running(), 1);
  }
  release.set_value();
  // The task drops its captures just before its last step, the count.
  for (auto deadline = std::chrono::steady_clock::now() + 20s; !alive.expired();) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the abandoned task never ended";
    std::this_thread::yield();
  }
}

}  // namespace
}  // namespace orvane::ui
