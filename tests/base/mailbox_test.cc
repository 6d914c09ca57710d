/*
 * Exercises Mailbox as a bounded queue between threads. Capacity 0 is a hand-over: a Put finishes
 * only when a Take receives its value, TryPut needs a Take already waiting, and TryTake needs a
 * Put already waiting. With room, Put and TryPut store values, which come out first in, first out.
 * A Put or Take waiting on a context fails with that context's error kind. Close wakes waiters
 * with kClosed and refuses new values, and Take drains what is already inside before it fails.
 */
#include "base/mailbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvane::base {
namespace {

using namespace std::chrono_literals;

// Shared context for calls whose wait these tests end only through a value, room or Close.
const Context kBackground = Context::Background();

// Spins (yielding) until TryPut succeeds: a capacity-0 TryPut needs a Take
// that is already waiting, and nothing announces that a Take has started.
bool TryPutOnceATakeWaits(Mailbox<int>& m, int v) {
  // Ten seconds bounds the spin, so a Take that never starts fails the test instead of hanging it.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (m.TryPut(v)) return true;
    std::this_thread::yield();
  }
  return false;
}

TEST(MailboxTest, HandOverPutWaitsForATakeAndLeavesNothingBehindWhenItGivesUp) {
  Mailbox<int> m(0);
  // No Take ever runs, so this hand-over Put can only end when the 20 ms deadline passes.
  auto [ctx, cancel] = Context::WithTimeout(kBackground, 20ms);
  Error err = m.Put(ctx, 7);
  EXPECT_TRUE(Is(err, ErrorKind::kDeadlineExceeded)) << err.message();
  EXPECT_EQ(m.TryTake(), std::nullopt) << "a value nobody received must not stay inside";
}

TEST(MailboxTest, HandOverPutSucceedsOnceATakeHasTheValue) {
  Mailbox<std::string> m(0);
  // Starts as a non-empty Error so the check below fails if the putter thread never stores Put's
  // result; a successful Put returns an empty Error.
  Error put_err = Error("not returned");
  std::jthread putter([&] { put_err = m.Put(kBackground, "n1"); });
  Result<std::string> got = m.Take(kBackground);
  // Joining after Take makes sure Put has returned before put_err is read.
  putter.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "n1");
  EXPECT_FALSE(put_err) << put_err.message();
}

TEST(MailboxTest, HandOverTryTakeReceivesTheValueOfAWaitingPut) {
  Mailbox<int> m(0);
  EXPECT_EQ(m.TryTake(), std::nullopt);
  Error put_err = Error("not returned");
  std::jthread putter([&] { put_err = m.Put(kBackground, 3); });
  std::optional<int> got;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // TryTake succeeds only once the Put is waiting, and no call reports that, so the loop polls
  // with yields for up to ten seconds.
  while (!got && std::chrono::steady_clock::now() < deadline) {
    got = m.TryTake();
    if (!got) std::this_thread::yield();
  }
  putter.join();
  EXPECT_EQ(got, 3) << "the waiting Put's value never became takable";
  EXPECT_FALSE(put_err) << put_err.message();
}

TEST(MailboxTest, HandOverTryPutNeedsAWaitingTake) {
  Mailbox<int> m(0);
  EXPECT_FALSE(m.TryPut(1)) << "nobody waits: the value has nowhere to go";
  Result<int> got = Fail(Error("not returned"));
  std::jthread taker([&] { got = m.Take(kBackground); });
  ASSERT_TRUE(TryPutOnceATakeWaits(m, 2)) << "TryPut never found the waiting Take";
  // The successful TryPut above promised 2 to the only waiting Take, so no Take is left to receive
  // 3 and the value is refused.
  EXPECT_FALSE(m.TryPut(3)) << "the one waiting Take is already promised a value";
  taker.join();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, 2);
}

TEST(MailboxTest, RoomForOneAcceptsOneAndPutWaitsWhileFull) {
  Mailbox<int> m(1);
  EXPECT_TRUE(m.TryPut(1));
  EXPECT_FALSE(m.TryPut(2)) << "room for one only";
  auto [ctx, cancel] = Context::WithTimeout(kBackground, 20ms);
  // The mailbox is full and no Take runs, so this Put waits out the 20 ms deadline and its 3 is
  // never stored.
  Error err = m.Put(ctx, 3);
  EXPECT_TRUE(Is(err, ErrorKind::kDeadlineExceeded)) << err.message();
  EXPECT_EQ(m.TryTake(), 1) << "a Put that gave up changes nothing";
  EXPECT_EQ(m.TryTake(), std::nullopt);
  EXPECT_FALSE(m.Put(kBackground, 4)) << "room again: Put returns at once";
  EXPECT_EQ(m.TryTake(), 4);
}

TEST(MailboxTest, PutOnAFullMailboxGoesInOnceATakeMakesRoom) {
  Mailbox<int> m(1);
  ASSERT_FALSE(m.Put(kBackground, 1));
  Error put_err = Error("not returned");
  // This Put blocks on the full mailbox. The first Take below frees room so the Put can store 2,
  // and the second Take returns it.
  std::jthread putter([&] { put_err = m.Put(kBackground, 2); });
  Result<int> first = m.Take(kBackground);
  Result<int> second = m.Take(kBackground);
  putter.join();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, 1);
  EXPECT_EQ(*second, 2);
  EXPECT_FALSE(put_err) << put_err.message();
}

TEST(MailboxTest, ValuesComeOutInTheOrderTheyWentIn) {
  // Twenty values through capacities 1, 3 and 8 make the putter fill the mailbox and wait many
  // times while the order is checked.
  for (size_t capacity : {size_t{1}, size_t{3}, size_t{8}}) {
    Mailbox<int> m(capacity);
    std::jthread putter([&] {
      for (int i = 0; i < 20; ++i) ASSERT_FALSE(m.Put(kBackground, i));
    });
    for (int i = 0; i < 20; ++i) {
      Result<int> v = m.Take(kBackground);
      ASSERT_TRUE(v) << v.error().message();
      EXPECT_EQ(*v, i) << "capacity " << capacity;
    }
  }
}

TEST(MailboxTest, AnEndedContextEndsAWaitButAValueThereIsStillTaken) {
  Mailbox<int> m(1);
  auto [ctx, cancel] = Context::WithCancel(kBackground);
  // Canceling before the Take means the context has already ended when Take finds the mailbox
  // empty.
  cancel();
  Result<int> empty = m.Take(ctx);
  ASSERT_FALSE(empty);
  EXPECT_TRUE(Is(empty.error(), ErrorKind::kCanceled)) << empty.error().message();
  EXPECT_FALSE(m.Put(ctx, 5)) << "room: the Put completes without waiting";
  // The ended context does not stop Take from returning a value that is already inside.
  Result<int> got = m.Take(ctx);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, 5);
}

TEST(MailboxTest, ContextEndWakesABlockedTake) {
  Mailbox<int> m(0);
  auto [ctx, cancel] = Context::WithCancel(kBackground);
  Result<int> got = 0;
  // The init-capture copies ctx into the lambda. cancel may run before or after Take starts
  // waiting, and either way Take must fail with kCanceled.
  std::jthread taker([&, ctx = ctx] { got = m.Take(ctx); });
  cancel();
  taker.join();
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), ErrorKind::kCanceled)) << got.error().message();
}

// Close wakes both sides however the calls interleave with it.
TEST(MailboxTest, CloseWakesBlockedPutsAndTakes) {
  struct blocked {
    const char* name;
    size_t capacity;
    bool fill_first;  // a Put then waits for room
    bool put;         // the blocked call is a Put (else a Take)
  };
  // The four cases cover a Put and a Take blocked in hand-over mode and at capacity 1, where the
  // Put meets a full mailbox and the Take an empty one.
  for (const blocked& c : {blocked{"hand-over Put", 0, false, true}, blocked{"Put on a full mailbox", 1, true, true},
                           blocked{"Take on hand-over", 0, false, false},
                           blocked{"Take on an empty mailbox", 1, false, false}}) {
    Mailbox<int> m(c.capacity);
    if (c.fill_first) {
      ASSERT_TRUE(m.TryPut(1));
    }
    Error err;
    std::jthread t([&] {
      if (c.put) {
        err = m.Put(kBackground, 9);
      } else {
        Result<int> r = m.Take(kBackground);
        // A Take that gets a value is turned into a plain error so the kClosed check fails.
        err = r ? Error("took a value") : r.error();
      }
    });
    m.Close();
    t.join();
    EXPECT_TRUE(Is(err, ErrorKind::kClosed)) << c.name << ": " << err.message();
    // The waiting Put's value is dropped; what was inside before stays.
    EXPECT_EQ(m.TryTake(), c.fill_first ? std::optional<int>(1) : std::nullopt) << c.name;
  }
}

TEST(MailboxTest, AClosedMailboxIsDrainedThenFails) {
  Mailbox<int> m(2);
  ASSERT_TRUE(m.TryPut(1));
  ASSERT_TRUE(m.TryPut(2));
  m.Close();
  m.Close();  // idempotent
  // After Close, TryPut refuses and Put fails with kClosed, while the two values stored before
  // still come out in order.
  EXPECT_FALSE(m.TryPut(3));
  EXPECT_TRUE(Is(m.Put(kBackground, 3), ErrorKind::kClosed));
  EXPECT_EQ(m.Take(kBackground).value_or(0), 1);
  EXPECT_EQ(m.Take(kBackground).value_or(0), 2);
  // Take reports kClosed only once the stored values are gone.
  Result<int> after = m.Take(kBackground);
  ASSERT_FALSE(after);
  EXPECT_TRUE(Is(after.error(), ErrorKind::kClosed)) << after.error().message();
  EXPECT_EQ(after.error().message(), "mailbox closed");
}

TEST(MailboxTest, MovesValuesThatCannotBeCopied) {
  Mailbox<std::unique_ptr<int>> m(0);
  // Capacity 0 with a move-only unique_ptr, so the value must be moved from Put through the
  // hand-over to Take.
  std::jthread putter([&] { ASSERT_FALSE(m.Put(kBackground, std::make_unique<int>(42))); });
  Result<std::unique_ptr<int>> got = m.Take(kBackground);
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, 42);
}

// Many putters and takers at once: every value arrives exactly once, and
// each putter's values arrive in its order. Run under ThreadSanitizer too.
TEST(MailboxTest, ConcurrentPuttersAndTakersLoseAndDuplicateNothing) {
  constexpr int kPutters = 4;
  constexpr int kTakers = 3;
  constexpr int kEach = 2000;
  // Capacity 0 sends every value through the hand-over path, while 1 and 16 store values with
  // little and with more room.
  for (size_t capacity : {size_t{0}, size_t{1}, size_t{16}}) {
    Mailbox<std::pair<int, int>> m(capacity);  // (putter, sequence)
    std::vector<std::vector<std::pair<int, int>>> taken(kTakers);
    {
      // The destructor of the takers vector at the end of this block joins every taker, so taken
      // is complete before it is checked.
      std::vector<std::jthread> takers;
      for (int t = 0; t < kTakers; ++t) {
        takers.emplace_back([&, t] {
          for (;;) {
            auto v = m.Take(kBackground);
            if (!v) return;
            taken[t].push_back(*v);
          }
        });
      }
      {
        // Leaving this block joins all putters, so Close below runs only after every Put and
        // TryPut has returned.
        std::vector<std::jthread> putters;
        for (int p = 0; p < kPutters; ++p) {
          putters.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
              // Mix in TryPut: it must never lose a value it accepted.
              if (i % 3 == 0 && m.TryPut({p, i})) continue;
              ASSERT_FALSE(m.Put(kBackground, {p, i}));
            }
          });
        }
      }
      m.Close();  // takers drain what is inside, then stop
    }
    int total = 0;
    // seen marks each (putter, sequence) pair, so a second sighting fails as a duplicate. A total
    // of 4 × 2000 = 8000 then shows that none was lost.
    std::vector<std::vector<bool>> seen(kPutters, std::vector<bool>(kEach));
    for (const auto& mine : taken) {
      // Order is checked per taker: the values one taker got from a given putter must have rising
      // sequence numbers.
      std::map<int, int> last;
      for (auto [p, i] : mine) {
        ASSERT_FALSE(seen[p][i]) << "value taken twice, capacity " << capacity;
        seen[p][i] = true;
        auto it = last.find(p);
        EXPECT_TRUE(it == last.end() || it->second < i) << "out of order, capacity " << capacity;
        last[p] = i;
        ++total;
      }
    }
    EXPECT_EQ(total, kPutters * kEach) << "capacity " << capacity;
  }
}

}  // namespace
}  // namespace orvane::base
