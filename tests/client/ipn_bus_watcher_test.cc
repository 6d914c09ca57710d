/*
 * Tests IPNBusWatcher, which turns a streamed HTTP response body into a series of JSON
 * notification records, one per Next call. The first group feeds the watcher a ScriptedBody whose
 * reads split, merge or pad objects. It checks that Next yields whole records and that an empty
 * object decodes with every field absent. It also checks how truncation, bad JSON, a canceled
 * context and Close end the stream. The second group runs against the simulator through SimTest,
 * checking the watch request target, the first notification for each mask, and that injected or
 * faulted stream data reaches Next.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "client/ipn_bus_watcher.h"
#include "client/sim_fixture.h"

namespace orvane::client {
namespace {

// A response body that hands out scripted pieces, one per Read, and then
// blocks until its context ends (like a quiet stream).
class ScriptedBody : public net::http::Body {
 public:
  // end_after chooses what happens once the pieces run out: true reports end of file, false blocks
  // on the context like an open but idle stream.
  explicit ScriptedBody(std::deque<std::string> pieces, bool end_after = false)
      : pieces_(std::move(pieces)), end_after_(end_after) {}
  // Each call returns exactly one queued piece, so a test's deque decides where read boundaries
  // fall; buf must be at least as long as the piece being copied.
  base::Result<size_t> Read(const base::Context& ctx, std::span<char> buf) override {
    if (!pieces_.empty()) {
      std::string p = std::move(pieces_.front());
      pieces_.pop_front();
      std::copy(p.begin(), p.end(), buf.begin());
      return p.size();
    }
    if (end_after_) return base::Fail(base::EofError());
    // Wait returns only once the context ends, and its error is what Next then reports, as the
    // canceled-context test checks.
    ctx.Wait();
    return base::Fail(ctx.Err());
  }
  // closed_ counts Close calls, so a test can check that two watcher Close calls reach the body
  // once.
  void Close() override { closed_++; }
  int closed_ = 0;

 private:
  std::deque<std::string> pieces_;
  bool end_after_;
};

// Wraps body in a 200 OK response so a watcher can be built directly, without going through a
// client.
net::http::Response ResponseWith(std::unique_ptr<net::http::Body> body) {
  net::http::Response r;
  r.status_code = 200;
  r.status = "200 OK";
  r.body = std::move(body);
  return r;
}

// Stops at the first error after recording a test failure, so the result may hold fewer than n
// records; callers check the size.
std::vector<ipn::Notify> ReadAllNotifies(IPNBusWatcher& w, size_t n) {
  std::vector<ipn::Notify> out;
  for (size_t i = 0; i < n; ++i) {
    auto next = w.Next();
    EXPECT_TRUE(next) << next.error().message();
    if (!next) break;
    out.push_back(std::move(*next));
  }
  return out;
}

// Each case sends the same two objects with different read boundaries, so the watcher must buffer
// partial input across reads and skip white space between objects to yield the same two records
// every time.
TEST(IPNBusWatcher, SplitAndMergedReadsComeOutAsWholeRecords) {
  const struct {
    const char* name;
    std::deque<std::string> pieces;
  } cases[] = {
      {"one object split over three reads", {"{\"Sta", "te\":", "6}{\"State\":4}"}},
      {"two objects in one read, back to back", {"{\"State\":6}{\"State\":4}"}},
      {"two objects in one read, line break between", {"{\"State\":6}\n{\"State\":4}\n"}},
      {"white space only reads between", {"{\"State\":6}", "\n", "  ", "{\"State\":4}"}},
  };
  for (const auto& c : cases) {
    IPNBusWatcher w(base::Context::Background(), ResponseWith(std::make_unique<ScriptedBody>(c.pieces)));
    auto got = ReadAllNotifies(w, 2);
    ASSERT_EQ(got.size(), 2u) << c.name;
    EXPECT_EQ(got[0].State, ipn::State::Running) << c.name;
    EXPECT_EQ(got[1].State, ipn::State::Stopped) << c.name;
    // The second object has no Prefs key, so an absent field stays unset rather than carrying over
    // from the first record.
    EXPECT_FALSE(got[1].Prefs.has_value()) << c.name;
  }
}

TEST(IPNBusWatcher, EmptyObjectIsARecordWithNothingPresent) {
  IPNBusWatcher w(base::Context::Background(), ResponseWith(std::make_unique<ScriptedBody>(std::deque<std::string>{"{}"})));
  auto n = w.Next();
  ASSERT_TRUE(n);
  EXPECT_FALSE(n->State.has_value());
  EXPECT_FALSE(n->Prefs.has_value());
  EXPECT_EQ(n->NetMap, nullptr);
}

// end_after is true, so after the scripted bytes Read reports end of file while the second object
// is still open.
TEST(IPNBusWatcher, StreamEndingInsideObjectIsUnexpectedEof) {
  IPNBusWatcher w(base::Context::Background(),
                  ResponseWith(std::make_unique<ScriptedBody>(std::deque<std::string>{"{\"State\":6}{\"Sta"}, true)));
  // The complete first object is still returned before the truncated one fails.
  ASSERT_TRUE(w.Next());
  auto n = w.Next();
  ASSERT_FALSE(n);
  EXPECT_TRUE(base::Is(n.error(), base::ErrorKind::kUnexpectedEof)) << n.error().message();
  // A failure is final.
  EXPECT_FALSE(w.Next());
}

TEST(IPNBusWatcher, MalformedJsonFailsWithDecodeError) {
  IPNBusWatcher w(base::Context::Background(),
                  ResponseWith(std::make_unique<ScriptedBody>(std::deque<std::string>{"{\"State\":]"})));
  auto n = w.Next();
  ASSERT_FALSE(n);
  EXPECT_FALSE(n.error().message().empty());
}

// Next runs on another thread because, with no pieces and no end flag, the body's Read blocks on
// the context until cancel wakes it.
TEST(IPNBusWatcher, EndedRequestContextIsTheError) {
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  IPNBusWatcher w(ctx, ResponseWith(std::make_unique<ScriptedBody>(std::deque<std::string>{})));
  auto fut = std::async(std::launch::async, [&] { return w.Next(); });
  cancel();
  auto n = fut.get();
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message(), "context canceled");
}

// Close runs while Next is blocked on another thread; a false Close result means no error, so both
// calls succeed while the body itself is closed only once.
TEST(IPNBusWatcher, CloseWhileNextBlocksEndsItAndSecondCloseSucceeds) {
  auto body = std::make_unique<ScriptedBody>(std::deque<std::string>{});
  ScriptedBody* raw = body.get();
  IPNBusWatcher w(base::Context::Background(), ResponseWith(std::move(body)));
  auto fut = std::async(std::launch::async, [&] { return w.Next(); });
  EXPECT_FALSE(w.Close());
  auto n = fut.get();
  ASSERT_FALSE(n);
  EXPECT_TRUE(base::Is(n.error(), base::ErrorKind::kClosed)) << n.error().message();
  EXPECT_FALSE(w.Close());
  EXPECT_EQ(raw->closed_, 1);
}

// Over the real pipe / socket, against the simulator.

TEST_F(SimTest, WatchStartsWithStatePrefsAndMapAndMask15AddsEngine) {
  // The mask goes out as the mask query parameter; with 14 the first notification carries State,
  // Prefs and NetMap but no Engine, and 15 adds the scenario's engine counters.
  auto w14 = client_.WatchIPNBus(bg_, 14);
  ASSERT_TRUE(w14) << w14.error().message();
  auto first = (*w14)->Next();
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->State, ipn::State::Running);
  ASSERT_TRUE(first->Prefs.has_value());
  EXPECT_TRUE(first->Prefs->RouteAll());
  ASSERT_NE(first->NetMap, nullptr);
  EXPECT_FALSE(first->Engine.has_value());
  EXPECT_EQ(LastRequest().target, "/localapi/v0/watch-ipn-bus?mask=14");

  auto w15 = client_.WatchIPNBus(bg_, 15);
  ASSERT_TRUE(w15);
  auto with_engine = (*w15)->Next();
  ASSERT_TRUE(with_engine);
  ASSERT_TRUE(with_engine->Engine.has_value());
  EXPECT_EQ(with_engine->Engine->RBytes, 1000);
  EXPECT_EQ(with_engine->Engine->NumLive, 3);

  // Engine updates reach only the stream that asked for them.
  daemon().InjectNotify(boost::json::object{{"Engine", boost::json::object{{"RBytes", 5}, {"WBytes", 6}}}});
  daemon().InjectNotify(boost::json::object{{"ErrMessage", "backend fault"}});
  auto e15 = (*w15)->Next();
  ASSERT_TRUE(e15);
  EXPECT_EQ(e15->Engine->RBytes, 5);
  // w14's next record is the ErrMessage one, which shows the earlier engine update was never
  // queued for it.
  auto e14 = (*w14)->Next();
  ASSERT_TRUE(e14);
  EXPECT_EQ(e14->ErrMessage, "backend fault");
}

TEST_F(SimTest, SplitAndMergedObjectsOverThePipe) {
  auto w = client_.WatchIPNBus(bg_, 0);
  ASSERT_TRUE(w);
  // Waits until the daemon reports one open watch, so the raw bytes injected next are written into
  // this stream.
  ASSERT_TRUE(daemon().AwaitWatches(1, bg_));
  // The first object is split across two raw writes, and the second write adds two more objects,
  // one after a newline and one back to back.
  daemon().InjectRaw("{\"State\":");
  daemon().InjectRaw("2}\n{\"BrowseToURL\":\"https://x.example/\"}{\"State\":3}");
  auto got = ReadAllNotifies(**w, 3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].State, ipn::State::NeedsLogin);
  EXPECT_EQ(got[1].BrowseToURL, "https://x.example/");
  EXPECT_EQ(got[2].State, ipn::State::NeedsMachineAuth);
}

// With RefuseWatch set, the watch fails with the status line as its message, and neither the
// client's idle pool nor the simulator keeps a connection from it.
TEST_F(SimTest, RefusedWatchReportsStatusLineAndLeavesNoConnection) {
  SetFaults(R"({"RefuseWatch": true})");
  auto w = client_.WatchIPNBus(bg_, 14);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().message(), "401 Unauthorized");
  EXPECT_EQ(client_.HttpClient().IdleConnCount(), 0u);
  EXPECT_TRUE(sim_->AwaitOpenConnections(0, bg_));
}

// CutStream makes the stream end inside an object, so the very first Next fails with the
// unexpected-EOF kind.
TEST_F(SimTest, StreamCutInsideObjectFailsNext) {
  SetFaults(R"({"CutStream": true})");
  auto w = client_.WatchIPNBus(bg_, 14);
  ASSERT_TRUE(w);
  auto n = (*w)->Next();
  ASSERT_FALSE(n);
  EXPECT_TRUE(base::Is(n.error(), base::ErrorKind::kUnexpectedEof)) << n.error().message();
}

// The first Next takes the initial notification, so the second blocks on a stream with nothing
// more to send until Close ends it.
TEST_F(SimTest, CloseEndsNextBlockedOnQuietStream) {
  auto w = client_.WatchIPNBus(bg_, 14);
  ASSERT_TRUE(w);
  ASSERT_TRUE((*w)->Next());
  auto fut = std::async(std::launch::async, [&] { return (*w)->Next(); });
  EXPECT_FALSE((*w)->Close());
  auto n = fut.get();
  ASSERT_FALSE(n);
  EXPECT_FALSE((*w)->Close());
  // The daemon sees the stream go away.
  EXPECT_TRUE(daemon().AwaitWatches(0, bg_));
}

}  // namespace
}  // namespace orvane::client
