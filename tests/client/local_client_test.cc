/*
 * Tests LocalClient's local API calls against the SimTest simulator. Each test calls one client
 * method, then checks the decoded result and the raw request the daemon recorded. Where the call
 * changes daemon state, it also checks the notifications that follow on an open IPN bus watch.
 * Faults set through SetFaults make chosen paths answer with given statuses and bodies, which
 * tests how error responses and undecodable results become error messages and how access denial is
 * detected. The last test points a client with a fake clock and a fixed process source at an
 * endpoint with no daemon, and checks that it fails without sleeping to retry.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/fake_clock.h"
#include "client/ipn_bus_watcher.h"
#include "client/sim_fixture.h"
#include "types/jsoncodec/decode.h"

namespace orvane::client {
namespace {

using namespace std::chrono_literals;

// The request names a fixed Host rather than the pipe path, carries the capability header, and
// sends no Authorization header.
TEST_F(SimTest, GetPrefsSendsCapabilityHeaderToPlaceholderHost) {
  auto prefs = client_.GetPrefs(bg_);
  ASSERT_TRUE(prefs) << prefs.error().message();
  EXPECT_TRUE(prefs->RouteAll);
  EXPECT_TRUE(prefs->WantRunning);
  const auto req = LastRequest();
  EXPECT_TRUE(req.raw.starts_with("GET /localapi/v0/prefs HTTP/1.1\r\nHost: local-orvaned.sock\r\n")) << req.raw;
  EXPECT_NE(req.raw.find("\r\nOrvane-Cap: 63\r\n"), std::string::npos) << req.raw;
  EXPECT_EQ(req.raw.find("Authorization"), std::string::npos);
}

// Only WantRunning is flagged in the mask, so the daemon keeps RouteAll and CorpDNS from the
// scenario; the request body must equal the client's own JSON encoding of the edit.
TEST_F(SimTest, DisconnectEditChangesOnlyFlaggedFieldAndStopsBackend) {
  ipn::MaskedPrefs edit;
  edit.Prefs.WantRunning = false;
  edit.WantRunningSet = true;
  auto watcher = client_.WatchIPNBus(bg_, 14);
  ASSERT_TRUE(watcher) << watcher.error().message();
  ASSERT_TRUE((*watcher)->Next());  // the initial notification

  auto prefs = client_.EditPrefs(bg_, edit);
  ASSERT_TRUE(prefs) << prefs.error().message();
  EXPECT_FALSE(prefs->WantRunning);
  EXPECT_TRUE(prefs->RouteAll);
  EXPECT_TRUE(prefs->CorpDNS);
  const auto req = LastRequest();
  EXPECT_TRUE(req.raw.starts_with("PATCH /localapi/v0/prefs HTTP/1.1\r\n"));
  EXPECT_EQ(BodyOf(req), jsoncodec::Marshal(edit));
  // The mask flag must be the last key written, closing the object.
  EXPECT_NE(BodyOf(req).find("\"WantRunningSet\":true}"), std::string::npos);

  // The answer comes back on the stream: the new preferences, then Stopped.
  auto n1 = (*watcher)->Next();
  ASSERT_TRUE(n1) << n1.error().message();
  ASSERT_TRUE(n1->Prefs.has_value());
  EXPECT_FALSE(n1->Prefs->WantRunning());
  auto n2 = (*watcher)->Next();
  ASSERT_TRUE(n2);
  EXPECT_EQ(n2->State, ipn::State::Stopped);
}

TEST_F(SimTest, StartLoginAndLogoutUseTheirPathsAndStatuses) {
  ipn::Options opts;
  // Start, StartLoginInteractive and Logout return an error value that is false on success, so
  // ASSERT_FALSE checks that they succeeded.
  opts.FrontendLogID = std::string(64, 'a');
  ASSERT_FALSE(client_.Start(bg_, opts));
  EXPECT_EQ(LastRequest().target, "/localapi/v0/start");
  EXPECT_EQ(BodyOf(LastRequest()), jsoncodec::Marshal(opts));

  auto watcher = client_.WatchIPNBus(bg_, 14);
  ASSERT_TRUE(watcher);
  ASSERT_TRUE((*watcher)->Next());
  // Starting the interactive login makes the daemon publish the scenario's LoginURL as BrowseToURL
  // on the watch.
  ASSERT_FALSE(client_.StartLoginInteractive(bg_));
  auto n = (*watcher)->Next();
  ASSERT_TRUE(n);
  EXPECT_EQ(n->BrowseToURL, "https://login.orvane.example/a/test");

  ASSERT_FALSE(client_.Logout(bg_));
  EXPECT_EQ(LastRequest().target, "/localapi/v0/logout");
  // After logout the daemon's state is 2, the value that decodes as NeedsLogin in the watcher
  // tests.
  EXPECT_EQ(daemon().State(), 2);
}

// ProfileStatus makes two requests, the current profile first and then the list; the second
// profile's id contains a slash and a space.
TEST_F(SimTest, ProfileStatusReadsCurrentThenAll) {
  auto st = client_.ProfileStatus(bg_);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(st->current.ID, "p1");
  EXPECT_EQ(st->current.UserProfile.DisplayName, "Ana");
  ASSERT_EQ(st->all.size(), 2u);
  EXPECT_EQ(st->all[1].ID, "team/b c");
  auto reqs = daemon().Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].target, "/localapi/v0/profiles/current");
  EXPECT_EQ(reqs[1].target, "/localapi/v0/profiles/");
}

// The failing current-profile request's status line and trimmed text body become the message, and
// the list is never requested.
TEST_F(SimTest, ProfileStatusSkipsListWhenCurrentFails) {
  SetFaults(R"({"Errors": [{"Path": "/localapi/v0/profiles/current", "Status": 500, "Body": "no profile\n"}]})");
  auto st = client_.ProfileStatus(bg_);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "500 Internal Server Error: no profile");
  EXPECT_EQ(daemon().Requests().size(), 1u);
}

// The slash and space are percent-encoded so the id stays one path segment; the later status read
// shows the daemon decoded it and switched.
TEST_F(SimTest, ProfileIdIsSentAsOneEscapedPathSegment) {
  ASSERT_FALSE(client_.SwitchProfile(bg_, "team/b c"));
  EXPECT_EQ(LastRequest().target, "/localapi/v0/profiles/team%2Fb%20c");
  auto st = client_.ProfileStatus(bg_);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->current.ID, "team/b c");
}

// Switching to an empty profile is a PUT to the collection path, after which the daemon's state is
// 2, as after logout.
TEST_F(SimTest, SwitchToEmptyProfileExpectsCreated) {
  ASSERT_FALSE(client_.SwitchToEmptyProfile(bg_));
  EXPECT_TRUE(LastRequest().raw.starts_with("PUT /localapi/v0/profiles/ HTTP/1.1\r\n"));
  EXPECT_EQ(daemon().State(), 2);
}

// The wait is truncated to whole seconds, so 2900ms is sent as 2, and zero is sent rather than
// left out.
TEST_F(SimTest, WaitIsSentInWholeSecondsWithFractionDropped) {
  const struct {
    base::Duration wait;
    const char* target;
  } cases[] = {{2900ms, "/localapi/v0/files/?waitsec=2"}, {0s, "/localapi/v0/files/?waitsec=0"}};
  for (const auto& c : cases) {
    auto files = client_.AwaitWaitingFiles(bg_, c.wait);
    ASSERT_TRUE(files) << files.error().message();
    ASSERT_EQ(files->size(), 1u);
    EXPECT_EQ((*files)[0].Name, "report 1.txt");
    EXPECT_EQ((*files)[0].Size, 10);
    EXPECT_EQ(LastRequest().target, c.target);
  }
}

// The declared size matches the ten-byte content; the body stays open after GetWaitingFile
// returns, so the test reads it and then closes it.
TEST_F(SimTest, WaitingFileComesWithDeclaredLengthAndCanBeDeleted) {
  auto file = client_.GetWaitingFile(bg_, "report 1.txt");
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_EQ(LastRequest().target, "/localapi/v0/files/report%201.txt");
  EXPECT_EQ(file->size, 10);
  auto content = net::http::ReadAll(bg_, *file->body);
  file->body->Close();
  ASSERT_TRUE(content);
  EXPECT_EQ(*content, "hello file");

  // After deletion, a zero wait returns an empty list at once.
  ASSERT_FALSE(client_.DeleteWaitingFile(bg_, "report 1.txt"));
  EXPECT_TRUE(LastRequest().raw.starts_with("DELETE /localapi/v0/files/report%201.txt HTTP/1.1\r\n"));
  auto files = client_.AwaitWaitingFiles(bg_, 0s);
  ASSERT_TRUE(files);
  EXPECT_TRUE(files->empty());
}

// With ChunkFiles the response declares no length, and the client refuses it with this message
// instead of returning a body.
TEST_F(SimTest, WaitingFileWithoutDeclaredLengthIsRefused) {
  SetFaults(R"({"ChunkFiles": true})");
  auto file = client_.GetWaitingFile(bg_, "report 1.txt");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message(), "unexpected chunking");
}

// A missing file reports an HTTP prefix, the status and the raw JSON body with its newline intact,
// not the trimmed form the other calls use.
TEST_F(SimTest, MissingWaitingFileReportsStatusAndBody) {
  auto file = client_.GetWaitingFile(bg_, "nope");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message(), "HTTP 404 Not Found: {\"Error\":\"file \\\"nope\\\" not found\"}\n");
}

TEST_F(SimTest, FileTargetsDecodeNodeAndPeerApi) {
  auto targets = client_.FileTargets(bg_);
  ASSERT_TRUE(targets) << targets.error().message();
  ASSERT_EQ(targets->size(), 1u);
  EXPECT_EQ((*targets)[0].Node.StableID, "nPEER");
  EXPECT_EQ((*targets)[0].PeerAPIURL, "http://100.64.0.2:12345");
}

// The note travels as a query parameter, and the returned marker has its newline removed.
TEST_F(SimTest, BugReportSendsNoteAndReturnsTrimmedMarker) {
  auto marker = client_.BugReportWithOpts(bg_, {.Note = "from-win-ui"});
  ASSERT_TRUE(marker) << marker.error().message();
  EXPECT_TRUE(marker->starts_with("BUG-")) << *marker;
  EXPECT_EQ(marker->find('\n'), std::string::npos);
  EXPECT_EQ(LastRequest().target, "/localapi/v0/bugreport?note=from-win-ui");
}

// The query keys come out sorted, and the note is form-encoded with the space as a plus and the
// ampersand as %26; the record context is already canceled, and the request carries record=true.
TEST_F(SimTest, BugReportQueryIsSortedAndFormEncoded) {
  auto [signal, fire] = base::Context::WithCancel(base::Context::Background());
  fire();  // recording ends at once
  auto marker = client_.BugReportWithOpts(bg_, {.Note = "a b&c", .Diagnose = true, .Record = signal});
  ASSERT_TRUE(marker) << marker.error().message();
  EXPECT_EQ(LastRequest().target, "/localapi/v0/bugreport?diagnose=true&note=a+b%26c&record=true");
}

// Any 403 gets the Access denied prefix and is detected by IsAccessDenied, even with an empty
// body. A 500 with a JSON Error field yields just that text, while a text body yields the status
// line plus the trimmed body.
TEST_F(SimTest, ErrorResponsesBecomeReadableErrors) {
  const struct {
    const char* name;
    const char* faults;
    const char* want;
    bool access_denied;
  } cases[] = {
      {"403 JSON", R"({"Errors":[{"Path":"/localapi/v0/prefs","Status":403,"Body":"{\"Error\":\"not an operator\"}"}]})",
       "Access denied: not an operator", true},
      {"403 empty", R"({"Errors":[{"Path":"/localapi/v0/prefs","Status":403,"Body":""}]})", "Access denied: ", true},
      {"500 JSON", R"({"Errors":[{"Path":"/localapi/v0/prefs","Status":500,"Body":"{\"Error\":\"backend broke\"}"}]})",
       "backend broke", false},
      {"500 text", R"({"Errors":[{"Path":"/localapi/v0/prefs","Status":500,"Body":"backend broke\n"}]})",
       "500 Internal Server Error: backend broke", false},
  };
  for (const auto& c : cases) {
    SetFaults(c.faults);
    auto prefs = client_.GetPrefs(bg_);
    ASSERT_FALSE(prefs) << c.name;
    EXPECT_EQ(prefs.error().message(), c.want) << c.name;
    EXPECT_EQ(IsAccessDenied(prefs.error()), c.access_denied) << c.name;
  }
  // 403 applies to operations outside `send` as well.
  SetFaults(R"({"Errors":[{"Path":"/localapi/v0/watch-ipn-bus","Status":403,"Body":"{\"Error\":\"no\"}"}]})");
  auto watcher = client_.WatchIPNBus(bg_, 14);
  ASSERT_FALSE(watcher);
  EXPECT_EQ(watcher.error().message(), "Access denied: no");
  // The access-denied error keeps the daemon's own message as its cause.
  EXPECT_EQ(watcher.error().cause().message(), "no");
}

// A prefs decode failure gets a fixed prefix, while a file-targets failure names the expected type
// in list form.
TEST_F(SimTest, UndecodableResultsNameTheExpectedType) {
  SetFaults(R"({"Errors":[{"Path":"/localapi/v0/prefs","Status":200,"Body":"[1]"},
                          {"Path":"/localapi/v0/file-targets","Status":200,"Body":"{}"}]})");
  auto prefs = client_.GetPrefs(bg_);
  ASSERT_FALSE(prefs);
  EXPECT_TRUE(prefs.error().message().starts_with("invalid prefs JSON: ")) << prefs.error().message();
  auto targets = client_.FileTargets(bg_);
  ASSERT_FALSE(targets);
  EXPECT_TRUE(targets.error().message().starts_with("failed to unmarshal JSON into []apitype.FileTarget: "))
      << targets.error().message();
}

// A host other than the local API's is refused by the client's dialer, and the message names it
// with the default port 80.
TEST_F(SimTest, BuiltInDialerRefusesOtherAddresses) {
  auto res = client_.DoLocalRequest(bg_, net::http::Request("GET", "http://elsewhere.example/x"));
  ASSERT_FALSE(res);
  EXPECT_NE(res.error().message().find("unexpected URL address \"elsewhere.example:80\""), std::string::npos)
      << res.error().message();
}

// Thirty concurrent GetPrefs calls on six threads must all succeed, and each must reach the daemon
// as its own request.
TEST_F(SimTest, ManyThreadsShareOneClient) {
  constexpr int kThreads = 6;
  constexpr int kEach = 5;
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        if (client_.GetPrefs(bg_)) ok.fetch_add(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), kThreads * kEach);
  EXPECT_EQ(daemon().Requests().size(), static_cast<size_t>(kThreads * kEach));
}

// Reports a fixed process start time and an empty executable list, so the test controls what the
// client's start-time check sees.
class FixedStart : public safesocket::ProcessSource {
 public:
  explicit FixedStart(base::Time t) : t_(t) {}
  base::Time ProcessStart() override { return t_; }
  base::Result<std::vector<std::string>> ExecutableNames() override { return std::vector<std::string>{}; }

 private:
  base::Time t_;
};

TEST(LocalClientAbsentDaemon, FailsWithPipeErrorWithoutRetryingLongAfterStart) {
  testing::TestEndpoint ep("nodaemon");
  base::FakeClock clock;
  // The start is ten seconds before the fake clock's now, which the test treats as long after
  // start; an empty list of requested durations then shows the client never slept to retry.
  FixedStart procs(clock.Now().Add(-10s));
  LocalClient c;
  c.Socket = ep.path();
  c.clock = &clock;
  c.processes = &procs;
  auto prefs = c.GetPrefs(base::Context::Background());
  ASSERT_FALSE(prefs);
  // The error keeps the not-exist kind from the failed pipe connection and names the requested
  // path.
  EXPECT_TRUE(base::Is(prefs.error(), base::ErrorKind::kNotExist)) << prefs.error().message();
  EXPECT_NE(prefs.error().message().find("/localapi/v0/prefs"), std::string::npos) << prefs.error().message();
  EXPECT_TRUE(clock.RequestedDurations().empty());
}

}  // namespace
}  // namespace orvane::client
