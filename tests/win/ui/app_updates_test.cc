// The update checker, About box, bug report and received files on a real
// application object (headless toolkit) against the simulator, with the
// update feed stand-in over real TLS and an injected clock.
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "app_fixture.h"
#include "base/fake_clock.h"
#include "base/format.h"
#include "kivo/msgbox.h"
#include "net/fixture_env.h"
#include "net/test_roots.h"
#include "support/poll_until.h"
#include "test_dir.h"
#include "win/ui/updates/updates.h"

namespace orvane::ui {
namespace {

using namespace std::chrono_literals;
using kivo::headless::Desktop;
using kivo::headless::PendingMsgBox;

class AppUpdatesTest : public AppTest {
 protected:
  // The fixture's root certificate is trusted once for the whole suite, so the TLS connection to
  // the feed verifies.
  static void SetUpTestSuite() { ASSERT_TRUE(testing::TrustTestRoot(testing::ReadFixtureFile("root.pem"))); }
  void SetUp() override {
    // Calls SimTest::SetUp directly, skipping AppTest::SetUp, so the app is built once here with
    // clock_ instead of through MakeApp.
    client::SimTest::SetUp();
    auto a = newApp(std::string(64, 'a'), [this](const base::LogLine& l) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(l.text);
    }, appDeps{ep_.path(), &clock_});
    ASSERT_TRUE(a) << a.error().message();
    app_ = std::move(*a);
    // The feed fixture publishes its port as FEED. An empty value means it did not run.
    port_ = testing::FixtureEnv()["FEED"];
    ASSERT_FALSE(port_.empty()) << "the update feed fixture did not run";
    {
      // The guard from Lock is released at the end of this block.
      auto s = app_->updateChecker().Lock();
      s->currentVersion = "1.4.0";
      s->track = "stable";
      // The path ends in the test's name, so each test reads the file its own Feed call writes.
      s->feedBaseURL = "https://127.0.0.1:" + port_ + "/" + CaseName();
    }
    // The tests read the app's shell opens back from this file: URLs and "notepad <path>" lines.
    shellLog_ = dir_.Join("shell.log");
    ::setenv("ORVANE_TEST_SHELL_LOG", shellLog_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ORVANE_TEST_SHELL_LOG");
    AppTest::TearDown();
  }
  static std::string CaseName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
  // What the stand-in answers for this test's feed address.
  void Feed(const std::string& body) {
    std::ofstream(testing::FixtureDir() + "/feed/" + CaseName() + ".json", std::ios::binary) << body;
  }
  void NoFeed() { std::remove((testing::FixtureDir() + "/feed/" + CaseName() + ".json").c_str()); }
  std::string Latest() {
    return app_->updateChecker().Lock()->latestVersion;
  }
  // Opening the context menu brings the update row up to date with the latest version and policy.
  bool UpdateRowVisible() {
    EXPECT_TRUE(app_->onContextMenu());
    return app_->updateItem()->Visible();
  }
  std::string ShellLog() {
    std::ifstream in(shellLog_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Waits for the next message box shown off the UI thread and answers it.
  PendingMsgBox AnswerBox(int button) {
    PendingMsgBox box;
    auto shown = testing::PollUntil(testing::kWaitLimit, "a message box", [&] {
      auto open = Desktop::Get().OpenMsgBoxes();
      if (open.empty()) return false;
      // The box is answered before it is copied, and it is returned only once it has been shown.
      // On timeout, an empty box is returned.
      Desktop::Get().Answer(button);
      box = open.front();
      return true;
    });
    EXPECT_TRUE(shown);
    return box;
  }
  void AwaitLogged(std::string_view needle, int n) {
    EXPECT_TRUE(testing::PollUntil(testing::kWaitLimit, base::Sprintf("%d log lines with %q", n, needle),
                                   [&] { return CountLogged(needle) >= n; }));
  }

  // RequestedDurations().back() is the delay of the most recent timer the app asked for.
  base::FakeClock clock_;
  TestDir dir_;
  std::string port_;
  std::string shellLog_;
};

TEST_F(AppUpdatesTest, PollStoresNewerVersionAndSpacesPollsByOutcome) {
  Tray();
  Feed(R"({"Version":"1.4.0"})");
  app_->updateLatestVersion();
  EXPECT_TRUE(Logged("latest version check: \"1.4.0\", <nil>"));
  EXPECT_FALSE(UpdateRowVisible()) << "the running version is not an update";
  // After a good poll, the next one is 12 to 24 hours away.
  base::Duration next = clock_.RequestedDurations().back();
  EXPECT_GE(next, 12h);
  EXPECT_LT(next, 24h);

  // The timer's poll finds the feed broken: values stay, retry in 30 to 60 minutes.
  NoFeed();
  // Moving past that delay lets the timer's poll run; its result is seen only through the log.
  clock_.Advance(next);
  AwaitLogged("latest version check: \"\", decoding update feed", 1);
  // A failed poll keeps the version found earlier.
  EXPECT_EQ(Latest(), "1.4.0");

  Feed(R"({"Version":"1.6.0","Installer":{"amd64.msi":"orvane-1.6.0.msi"}})");
  // An installer entry plus a newer version makes the row visible.
  app_->updateLatestVersion();
  EXPECT_EQ(Latest(), "1.6.0");
  EXPECT_TRUE(UpdateRowVisible());
}

// A feed or daemon version that is not a version is never an update.
TEST_F(AppUpdatesTest, MalformedVersionsAreLoggedAndNeverShowTheRow) {
  Tray();
  // A leading space or a v prefix counts as malformed too.
  for (const char* v : {"banana", " 1.75.0", "v1.75.0"}) {
    SCOPED_TRACE(v);
    // Serialized through the JSON library, so each value is quoted and escaped correctly.
    Feed(boost::json::serialize(boost::json::object{{"Version", v}}));
    app_->updateLatestVersion();
    EXPECT_TRUE(Logged(base::Sprintf("latest version check: ignoring malformed version %q", v)));
    base::Duration next = clock_.RequestedDurations().back();
    EXPECT_GE(next, 30min) << "asked again like a failed poll";
    EXPECT_LT(next, 60min);
    // "unknown" is reported when no valid version is stored.
    EXPECT_EQ(app_->latestVersion(), "unknown");
    EXPECT_FALSE(UpdateRowVisible());

    // The daemon's path rejects the same values.
    app_->setLatestVersion(v, "");
    EXPECT_TRUE(Logged(base::Sprintf("setLatestVersion: ignoring malformed version %q", v)));
    EXPECT_EQ(app_->latestVersion(), "unknown");
    EXPECT_FALSE(UpdateRowVisible());
  }
  Feed(R"({"Version":"1.75.0"})");
  app_->updateLatestVersion();
  EXPECT_TRUE(UpdateRowVisible()) << "a well-formed newer version still shows it";
}

TEST_F(AppUpdatesTest, FailedPollRetriesWithinTheHour) {
  NoFeed();
  app_->updateLatestVersion();
  base::Duration next = clock_.RequestedDurations().back();
  EXPECT_GE(next, 30min);
  EXPECT_LT(next, 60min);
  EXPECT_EQ(app_->latestVersion(), "unknown");
}

TEST_F(AppUpdatesTest, UpdateRowVisibility) {
  struct Case {
    bool hiddenByPolicy;
    const char* latest;
    bool visible;
  } cases[] = {
      {false, "", false}, {false, "1.3.9", false}, {false, "1.4.0", false},
      {false, "1.4.1", true}, {true, "1.4.1", false},
  };
  // Empty, older and equal versions hide the row. A newer one shows it unless policy hides it.
  Tray();
  for (const auto& c : cases) {
    SetPolicy(&Policies::updateMenuPolicy, c.hiddenByPolicy ? winutil::HiddenByPolicy : winutil::VisibleByPolicy);
    app_->updateChecker().Lock()->latestVersion = c.latest;
    EXPECT_EQ(UpdateRowVisible(), c.visible) << c.latest << " hidden=" << c.hiddenByPolicy;
  }
}

TEST_F(AppUpdatesTest, ClientVersionNewsFromTheDaemon) {
  Tray();
  // The Stopped state first gives the tray the picture the balloon reuses.
  app_->notify(StateOnly(ipn::State::Stopped));  // gives the tray its picture
  RunPosted();
  ipn::Notify n;
  n.ClientVersion = ipn::ClientVersion{};
  n.ClientVersion->LatestVersion = "1.7.0";
  n.ClientVersion->Notify = true;
  // Notify set with a newer version shows the update row and a custom balloon with the default
  // text.
  app_->notify(n);
  RunPosted();
  EXPECT_TRUE(app_->updateItem()->Visible());
  ASSERT_TRUE(TrayRecord().current);
  EXPECT_EQ(TrayRecord().current->title, "Orvane Update Available");
  EXPECT_EQ(TrayRecord().current->text, "Orvane 1.7.0 is available for download.");
  EXPECT_EQ(TrayRecord().current->kind, kivo::kBalloonCustom);
  EXPECT_FALSE(TrayRecord().current->image.empty()) << "the tray's own picture";

  n.ClientVersion->LatestVersion = "1.8.0";
  // NotifyText replaces the default balloon text.
  n.ClientVersion->NotifyText = "Please update.";
  app_->notify(n);
  RunPosted();
  EXPECT_EQ(TrayRecord().current->text, "Please update.");
  EXPECT_TRUE(Logged("setLatestVersion(\"1.8.0\", \"\")"));

  // Running the latest wins over what an earlier poll or notice found.
  n.ClientVersion = ipn::ClientVersion{};
  // RunningLatest resets the latest version to the running 1.4.0 and hides the row.
  n.ClientVersion->RunningLatest = true;
  app_->notify(n);
  RunPosted();
  EXPECT_EQ(Latest(), "1.4.0");
  EXPECT_FALSE(app_->updateItem()->Visible());
  EXPECT_TRUE(Logged("Notify: running latest version"));
}

TEST_F(AppUpdatesTest, PromptAnswers) {
  Tray();
  // showUpdatePrompt waits on its message box, so each call runs on its own thread while AnswerBox
  // answers it.
  auto prompt = [&] { return std::thread([this] { app_->showUpdatePrompt(); }); };

  std::thread t = prompt();
  PendingMsgBox box = AnswerBox(kivo::kButtonOK);
  t.join();
  EXPECT_EQ(box.title, "Update Orvane");
  // No version is known yet.
  EXPECT_EQ(box.text, "No update information available.");
  EXPECT_EQ(box.style, kivo::kMsgBoxOK);

  app_->setLatestVersion("1.4.0", "");
  t = prompt();
  box = AnswerBox(kivo::kButtonOK);
  t.join();
  // The version equals the running one: the box names the track.
  EXPECT_EQ(box.text, "No update available for the stable track.");

  // Newer from the daemon: the installer is looked up in the feed on Yes.
  Feed(R"({"Version":"1.6.0","Installer":{"amd64.msi":"orvane-1.6.0.msi"}})");
  app_->setLatestVersion("1.6.0", "");
  t = prompt();
  box = AnswerBox(kivo::kButtonYes);
  t.join();
  EXPECT_EQ(box.title, "Update Orvane?");
  EXPECT_EQ(box.text, "Download latest Orvane to update from 1.4.0 to 1.6.0?");
  EXPECT_EQ(box.style, kivo::kMsgBoxYesNo);
  EXPECT_TRUE(Logged("show-update: confirm=true"));
  // The feed base URL, then /stable/, then the installer name from the feed.
  const std::string installer = "https://127.0.0.1:" + port_ + "/" + CaseName() + "/stable/orvane-1.6.0.msi";
  EXPECT_EQ(ShellLog(), installer + "\n");

  // No opens nothing.
  t = prompt();
  // Answering No opens nothing: the shell log still holds only the first URL.
  AnswerBox(kivo::kButtonNo);
  t.join();
  EXPECT_TRUE(Logged("show-update: confirm=false"));
  EXPECT_EQ(ShellLog(), installer + "\n");

  // A feed value with a "/" but no https gives no address: nothing opens,
  // and the box says why.
  Feed(R"({"Version":"1.6.0","Installer":{"amd64.msi":"files/orvane.msi"}})");
  // Two boxes here: the confirmation, then the error, which quotes an empty address.
  t = prompt();
  AnswerBox(kivo::kButtonYes);
  box = AnswerBox(kivo::kButtonOK);
  t.join();
  EXPECT_EQ(box.title, "Update Orvane");
  EXPECT_EQ(box.text, "Failed to open installer \"\":\r\nrefusing to open invalid or non-HTTP URL \"\"");
  EXPECT_EQ(box.style, kivo::kMsgBoxOK | kivo::kMsgBoxIconError);
  EXPECT_EQ(ShellLog(), installer + "\n");

  // A bare name with blanks is escaped and opens.
  Feed(R"({"Version":"1.6.0","Installer":{"amd64.msi":"Orvane Setup 1.6.0.msi"}})");
  t = prompt();
  AnswerBox(kivo::kButtonYes);
  t.join();
  // Blanks are escaped as %20.
  const std::string spaced = "https://127.0.0.1:" + port_ + "/" + CaseName() + "/stable/Orvane%20Setup%201.6.0.msi";
  EXPECT_EQ(ShellLog(), installer + "\n" + spaced + "\n");

  // An https address that does not parse: the reason is shown, nothing opens.
  Feed(R"({"Version":"1.6.0","Installer":{"amd64.msi":"https://dl.orvane.example/Orvane Setup.msi"}})");
  // A space inside the https address keeps it from parsing, so the open is refused and logged.
  t = prompt();
  AnswerBox(kivo::kButtonYes);
  box = AnswerBox(kivo::kButtonOK);
  t.join();
  EXPECT_TRUE(box.text.starts_with("Failed to open installer \"https://dl.orvane.example/Orvane Setup.msi\":\r\n"
                                   "refusing to open invalid or non-HTTP URL "))
      << box.text;
  EXPECT_EQ(box.style, kivo::kMsgBoxOK | kivo::kMsgBoxIconError);
  EXPECT_EQ(ShellLog(), installer + "\n" + spaced + "\n");
  EXPECT_TRUE(Logged("show-update: open installer: refusing to open invalid or non-HTTP URL "));

  // The lookup fails.
  NoFeed();
  // With the feed gone, the installer lookup after Yes fails.
  t = prompt();
  AnswerBox(kivo::kButtonYes);
  box = AnswerBox(kivo::kButtonOK);
  t.join();
  EXPECT_EQ(box.title, "Update Orvane");
  EXPECT_EQ(box.text, "Failed to find installer.");
  EXPECT_EQ(box.style, kivo::kMsgBoxOK | kivo::kMsgBoxIconError);
}

TEST_F(AppUpdatesTest, AboutBeforeAnyVersionIsKnown) {
  Tray();
  std::thread t([this] { app_->showAboutDialog(); });
  PendingMsgBox box = AnswerBox(kivo::kButtonOK);
  t.join();
  EXPECT_EQ(box.title, "About Orvane");
  // With no latest version, the box adds a warning icon.
  EXPECT_EQ(box.text, "Version 1.4.0 (" + version::versionGitHash() + ")\r\n\r\nLatest stable version: unknown");
  EXPECT_EQ(box.style, kivo::kMsgBoxOK | kivo::kMsgBoxIconWarning);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(AppUpdatesTest, BugReportWithTheDaemonAndWithout) {
  // The daemon makes the marker. The app writes it to a text file and opens that file in notepad,
  // which shows in the shell log.
  app_->runBugReport();
  std::smatch m;
  std::string log = ShellLog();
  ASSERT_TRUE(std::regex_match(log, m, std::regex("notepad (.*bugreport-[0-9]+\\.txt)\n"))) << log;
  std::string text = ReadAll(m[1]);
  EXPECT_TRUE(std::regex_match(text, std::regex("Bugreport marker created:\r\n\r\n\tBUG-0000000000000001-[0-9]{14}Z\r\n\r\n"
                                                "Email that to support@orvane.com with a description of the problem.\r\n")))
      << text;
  std::remove(std::string(m[1]).c_str());
  EXPECT_EQ(LastRequest().target, "/localapi/v0/bugreport?note=from-win-ui");

  // With the bugreport endpoint failing with 500, the app makes its own marker. Its a{64} is the
  // 64-character string passed to newApp.
  SetFaults(R"({"Errors": [{"Method": "POST", "Path": "/localapi/v0/bugreport", "Status": 500, "Body": "down"}]})");
  // Clearing the shell log lets the full-match regex see only the second open.
  std::remove(shellLog_.c_str());
  app_->runBugReport();
  log = ShellLog();
  ASSERT_TRUE(std::regex_match(log, m, std::regex("notepad (.*bugreport-[0-9]+\\.txt)\n"))) << log;
  text = ReadAll(m[1]);
  std::remove(std::string(m[1]).c_str());
  EXPECT_TRUE(std::regex_search(text, std::regex("\tBUG-a{64}-20240102030405Z-frontend[0-9a-f]{16}\r\n"))) << text;
  EXPECT_TRUE(Logged("error contacting orvaned: "));
}

TEST_F(AppUpdatesTest, FilesWaitingStartsOneCollectionAtATime) {
  dir_.MakeDir("Downloads");
  ::setenv("XDG_DOWNLOAD_DIR", dir_.Join("Downloads").c_str(), 1);
  ipn::Notify n;
  // An empty FilesWaiting marks the notice.
  n.FilesWaiting = jsoncodec::Empty{};

  // While a run is under way, a notification starts none.
  ASSERT_TRUE(app_->receivedFileCollection().TryBegin());
  const size_t before = RequestsTo("GET", "/localapi/v0/files/");
  app_->notify(n);
  EXPECT_EQ(RequestsTo("GET", "/localapi/v0/files/"), before);

  // An empty list ends the run at once and clears the flag.
  ASSERT_FALSE(client_.DeleteWaitingFile(bg_, "report 1.txt"));
  // The fetch finds an empty list, ends the run and clears the flag taken above.
  app_->fetchFiles();
  EXPECT_FALSE(app_->receivedFileCollection().Collecting());
  EXPECT_EQ(RequestsTo("GET", "/localapi/v0/files/"), before + 1);

  // A notification collects the waiting file into Downloads.
  daemon().AddFile({"report 1.txt", "hello file"});
  app_->notify(n);
  // Checks repeatedly for up to 20 seconds until the collection started by the notice ends.
  for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
    if (!app_->receivedFileCollection().Collecting()) break;
  }
  EXPECT_EQ(dir_.ReadFile("Downloads/report 1.txt"), "hello file");
  ::unsetenv("XDG_DOWNLOAD_DIR");
}

}  // namespace
}  // namespace orvane::ui
