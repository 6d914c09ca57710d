/*
 * Checks Guarded under contention and nesting: four threads each raise two counters 10000 times
 * under the lock and no increment is lost, and a Guarded with a second type argument is locked by
 * handing its Lock the outer guard.
 */
#include "base/guarded.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orvane::base {
namespace {

struct counters {
  int a = 0;
  int b = 0;
};

TEST(GuardedTest, WritersOnManyThreadsLoseNoUpdate) {
  Guarded<counters> c;
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 10000; ++j) {
        auto g = c.Lock();
        ++g->a;
        g->b += 2;
      }
    });
  }
  // Clearing the vector joins every jthread, so the final read sees all 40000 rounds.
  threads.clear();
  auto g = c.Lock();
  EXPECT_EQ(g->a, 40000);
  EXPECT_EQ(g->b, 80000);
}

TEST(GuardedTest, AnInnerGuardIsReachedThroughTheOuterLock) {
  Guarded<int> outer(1);
  Guarded<int, int> inner(2);
  auto o = outer.Lock();
  auto i = inner.Lock(o);
  EXPECT_EQ(*o + *i, 3);
}

}  // namespace
}  // namespace orvane::base
