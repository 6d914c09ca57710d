// The simulator's CONNECT tunnel, scenario timeline and control endpoint,
// each driven over its real pipe/socket.

#include <gtest/gtest.h>

#include <thread>

#include "base/fake_clock.h"
#include "client/ipn_bus_watcher.h"
#include "net/conn/tcp_dialer.h"
#include "net/conn/tcp_listener.h"
#include "net/http/body.h"
#include "safesocket/safesocket.h"
#include "sim_fixture.h"
#include "support/poll_until.h"

namespace orvane::client {
namespace {

// Reads until `conn` has produced `n` bytes or ends.
std::string ReadN(const base::Context& ctx, net::Conn& conn, size_t n) {
  std::string out;
  char buf[256];
  while (out.size() < n) {
    // Each read asks for at most the remaining count, so no bytes past n are taken from the
    // connection; a read error returns what was read so far.
    auto got = conn.Read(ctx, std::span<char>(buf, std::min(sizeof(buf), n - out.size())));
    if (!got) break;
    out.append(buf, *got);
  }
  return out;
}

class SimEndpointsTest : public SimTest {
 protected:
  // Opens a raw connection to the simulator's API endpoint, so tests can write requests by hand;
  // on failure it records the error and returns null.
  net::ConnPtr DialApi() {
    auto c = safesocket::Connect(bg_, safesocket::ConnectOptions{sim_->path()});
    EXPECT_TRUE(c) << c.error().message();
    return c ? std::move(*c) : nullptr;
  }
  // A client of the control endpoint: the same HTTP client, another pipe.
  base::Result<std::string> Control(std::string method, std::string_view path, std::string body = {}) {
    // The path is filled on first use because sim_ exists only after SetUp has run.
    if (control_.Socket.empty()) control_.Socket = sim_->control_path();
    net::http::Request req(std::move(method), LocalApiUrl(path));
    if (!body.empty()) req.SetBody(std::move(body));
    auto res = control_.HttpClient().Do(bg_, std::move(req));
    if (!res) return base::Fail(res.error());
    auto all = net::http::ReadAll(bg_, *res->body);
    res->body->Close();
    // A non-2xx status becomes an error holding only the status line, so the body is dropped; a
    // read failure is returned as it is.
    if (all && res->status_code / 100 != 2) return base::Fail(base::Error(res->status));
    return all;
  }
  void TearDown() override {
    // control_ keeps its own idle pool, which is closed before the base TearDown stops the
    // simulator.
    control_.HttpClient().CloseIdleConnections();
    SimTest::TearDown();
  }
  LocalClient control_;
};

// A loopback TCP listener plays the CONNECT target; its thread reads four bytes and sends them
// back behind a pong: prefix.
TEST_F(SimEndpointsTest, ConnectTunnelCarriesBytesBothWaysToLoopbackTarget) {
  auto listener = net::ListenTcp("127.0.0.1:0");
  ASSERT_TRUE(listener) << listener.error().message();
  net::ConnPtr echo_side;
  std::thread target([&] {
    auto c = (*listener)->Accept(bg_);
    if (!c) return;
    echo_side = std::move(*c);
    std::string got = ReadN(bg_, *echo_side, 4);
    (void)echo_side->Write(bg_, "pong:" + got);
  });
  net::ConnPtr pipe = DialApi();
  ASSERT_TRUE(pipe);
  const std::string addr = (*listener)->Addr();
  // Once the 200 line arrives, the same pipe carries the tunneled bytes both ways.
  ASSERT_FALSE(pipe->Write(bg_, "CONNECT " + addr + " HTTP/1.1\r\nHost: " + addr + "\r\n\r\n"));
  const std::string ok = "HTTP/1.0 200 OK\r\n\r\n";
  EXPECT_EQ(ReadN(bg_, *pipe, ok.size()), ok);
  ASSERT_FALSE(pipe->Write(bg_, "ping"));
  EXPECT_EQ(ReadN(bg_, *pipe, 9), "pong:ping");
  target.join();
  pipe->Close();
}

TEST_F(SimEndpointsTest, ConnectToNonLoopbackTargetIsForbidden) {
  net::ConnPtr pipe = DialApi();
  ASSERT_TRUE(pipe);
  ASSERT_FALSE(pipe->Write(bg_, "CONNECT 192.0.2.1:443 HTTP/1.1\r\nHost: 192.0.2.1:443\r\n\r\n"));
  const std::string forbidden = "HTTP/1.0 403 Forbidden\r\n\r\n";
  EXPECT_EQ(ReadN(bg_, *pipe, forbidden.size()), forbidden);
}

class SimTimelineTest : public SimEndpointsTest {
 protected:
  // The fake clock is set before StartSim so the simulator's timeline runs on it; the scenario
  // schedules one notification two seconds in.
  void SetUp() override {
    sim_clock_ = &clock_;
    StartSim(R"({"State": 6, "Timeline": [{"After": "2s", "Notify": {"BrowseToURL": "https://login.example/t"}}]})");
  }
  base::FakeClock clock_;
};

TEST_F(SimTimelineTest, ScheduledNotificationArrivesOnTheWatchWhenItsTimeComes) {
  auto w = client_.WatchIPNBus(bg_, 14);
  ASSERT_TRUE(w) << w.error().message();
  auto initial = (*w)->Next();
  ASSERT_TRUE(initial) << initial.error().message();
  EXPECT_FALSE(initial->BrowseToURL);
  // The clock advances only once something waits on it, so the two-second step wakes that waiter
  // rather than passing before it sleeps.
  if (!clock_.BlockUntilWaiters(1)) orvane::testing::AbortStuck("the client to sleep");
  clock_.Advance(std::chrono::seconds(2));
  auto n = (*w)->Next();
  ASSERT_TRUE(n) << n.error().message();
  EXPECT_EQ(n->BrowseToURL, "https://login.example/t");
}

TEST_F(SimEndpointsTest, ControlNotifyReachesConnectedWatcher) {
  auto w = client_.WatchIPNBus(bg_, 14);
  ASSERT_TRUE(w) << w.error().message();
  ASSERT_TRUE((*w)->Next());
  auto sent = Control("POST", "/sim/notify", R"({"ErrMessage": "disk full"})");
  ASSERT_TRUE(sent) << sent.error().message();
  auto n = (*w)->Next();
  ASSERT_TRUE(n) << n.error().message();
  EXPECT_EQ(n->ErrMessage, "disk full");
}

// The request has odd header spacing and closes its connection, and the control endpoint must
// return it exactly as received.
TEST_F(SimEndpointsTest, ControlReturnsRecordedRequestByteForByte) {
  const std::string raw =
      "PATCH /localapi/v0/prefs HTTP/1.1\r\nHost: local-orvaned.sock\r\nX-Odd:  two  spaces \r\n"
      "Content-Length: 24\r\nConnection: close\r\n\r\n{\"WantRunningSet\":false}";
  net::ConnPtr pipe = DialApi();
  ASSERT_TRUE(pipe);
  ASSERT_FALSE(pipe->Write(bg_, raw));
  // Reading the status line first ensures the daemon has recorded the request before the control
  // query asks for it.
  EXPECT_EQ(ReadN(bg_, *pipe, 12), "HTTP/1.1 200");
  pipe->Close();
  auto list = Control("GET", "/sim/requests");
  ASSERT_TRUE(list) << list.error().message();
  EXPECT_NE(list->find(R"("Target":"/localapi/v0/prefs")"), std::string::npos) << *list;
  auto got = Control("GET", "/sim/requests/0");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, raw);
}

TEST_F(SimEndpointsTest, WaitForRequestGivesTheNthMatchOnceItArrives) {
  // The second GET of the preferences, made on another thread after the
  // wait began; a PATCH and the first GET in between do not count.
  std::jthread asker([&] {
    (void)client_.GetPrefs(bg_);
    ipn::MaskedPrefs edit;
    edit.WantRunningSet = true;
    (void)client_.EditPrefs(bg_, edit);
    (void)client_.GetPrefs(bg_);
  });
  // Index counts every recorded request: the first GET is 0, the PATCH 1 and the second GET 2.
  auto second = daemon().WaitForRequest("GET", "/localapi/v0/prefs", 2, std::chrono::seconds(20));
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(second->index, 2u);
  EXPECT_TRUE(second->raw.starts_with("GET /localapi/v0/prefs HTTP/1.1\r\n")) << second->raw;

  // The target ends in a wildcard, and the body must contain the given fragment; a count of 1
  // takes the first match.
  sim::RequestPattern patch{"PATCH", "/localapi/v0/pr*", {"\"WantRunningSet\":true"}};
  auto edit = daemon().WaitForRequest(patch, 1, std::chrono::seconds(20));
  ASSERT_TRUE(edit) << edit.error().message();
  EXPECT_EQ(edit->index, 1u);
}

TEST_F(SimEndpointsTest, WaitForRequestThatNeverComesListsWhatCame) {
  ASSERT_TRUE(client_.GetPrefs(bg_));
  // On timeout, the error lists each request received so far with its index, method and target.
  auto missing = daemon().WaitForRequest("POST", "/localapi/v0/start", 1, std::chrono::milliseconds(20));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), base::ErrorKind::kTimeout));
  EXPECT_EQ(missing.error().message(),
            "no request POST /localapi/v0/start (number 1 of its kind) within 20ms; received:\n"
            "  0: GET /localapi/v0/prefs");
}

// The thread stops the simulator as soon as the first GET arrives, so the main thread's 60-second
// wait must end with a canceled error rather than run out.
TEST_F(SimEndpointsTest, StoppingTheSimulatorEndsAWaitAtOnce) {
  std::jthread stopper([&] {
    ASSERT_TRUE(daemon().WaitForRequest("GET", "/localapi/v0/prefs", 1, std::chrono::seconds(20)));
    sim_->Stop();
  });
  (void)client_.GetPrefs(bg_);  // may fail: the simulator stops as it arrives
  auto never = daemon().WaitForRequest("GET", "/localapi/v0/never", 1, std::chrono::seconds(60));
  ASSERT_FALSE(never);
  EXPECT_TRUE(base::Is(never.error(), base::ErrorKind::kCanceled)) << never.error().message();
}

TEST_F(SimEndpointsTest, ControlWaitAnswersWhenTheRequestArrives) {
  std::jthread asker([&] { (void)client_.GetPrefs(bg_); });
  // The target is percent-encoded and ends in a wildcard; the answer is one JSON line with the
  // match's index, method, target and raw length.
  auto found = Control("GET", "/sim/wait?method=GET&target=%2Flocalapi%2Fv0%2Fpr*&timeout_ms=20000");
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(*found, "{\"Index\":0,\"Method\":\"GET\",\"Target\":\"/localapi/v0/prefs\",\"Length\":" +
                        std::to_string(daemon().Requests().at(0).raw.size()) + "}\n");
  // The asker thread sends only one GET, so a second match never comes and the 10ms wait ends in a
  // 504.
  auto late = Control("GET", "/sim/wait?method=GET&target=/localapi/v0/prefs&count=2&timeout_ms=10");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message(), "504 Gateway Timeout");
}

}  // namespace
}  // namespace orvane::client
