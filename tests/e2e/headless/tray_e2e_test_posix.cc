// The headless orvane-ipn driven from outside through its toolkit's control
// socket, against the daemon simulator over a real Unix socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/format.h"
#include "headless_driver.h"
#include "safesocket/test_endpoint.h"
#include "simulator.h"
#include "support/poll_until.h"

namespace orvane::e2e {
namespace {

using namespace std::chrono_literals;
namespace json = boost::json;
using testing::kWaitLimit;
using testing::PollUntil;

// Must equal the LoginURL of kNeedsLogin: the login test compares the shell log with this plus one
// newline.
constexpr std::string_view kLoginURL = "https://login.orvane.example/a/e2e-login";

// The daemon's opening state for every test, State 2 with a login URL, which the tray shows as
// "Please log in.".
constexpr std::string_view kNeedsLogin = R"({
  "State": 2,
  "Prefs": {"ControlURL": "https://control.orvane.example", "RouteAll": true, "AllowSingleHosts": true,
            "CorpDNS": true, "WantRunning": true, "Config": null},
  "LoginURL": "https://login.orvane.example/a/e2e-login"
})";

constexpr std::string_view kRunningNotify = R"({
  "State": 6,
  "Prefs": {"ControlURL": "https://control.orvane.example", "RouteAll": true, "AllowSingleHosts": true,
            "CorpDNS": true, "WantRunning": true, "ShieldsUp": false, "Config": {"LoginName": "ana@example.com"}},
  "NetMap": {
    "SelfNode": {"ID": 1, "StableID": "nSELF", "Name": "desk.orvnet.example.", "User": 7,
                 "Addresses": ["100.64.0.1/32"], "ComputedName": "desk", "ComputedNameWithHost": "desk"},
    "Addresses": ["100.64.0.1/32"], "Peers": [], "User": 7,
    "UserProfiles": {"7": {"ID": 7, "LoginName": "ana@example.com", "DisplayName": "Ana", "ProfilePicURL": "", "Roles": []}}
  },
  "Engine": {"RBytes": 1536, "WBytes": 100, "NumLive": 1}
})";

// Each test gets its own endpoint, and the program's files (control socket, logs, shell log,
// Downloads) go in an "app" directory beside the endpoint's socket. The simulator is running
// before any test starts the program.
class TrayE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(ep_.path()).parent_path() / "app";
    std::filesystem::create_directories(dir_);
    StartSim(kNeedsLogin);
  }
  void TearDown() override {
    // The program is killed before the simulator it talks to stops. A test that stopped the
    // simulator itself leaves sim_ null, so no trace is saved and Stop is not called twice.
    app_.reset();
    if (sim_) {
      SaveTrace();
      sim_->Stop();
    }
  }

  // With ORVANE_E2E_TRACE_DIR set, keeps the program's whole log and every
  // request the daemon got, so that two builds' runs can be compared.
  void SaveTrace() {
    // Unset or empty turns tracing off; otherwise <test name>.log and <test name>.requests are
    // written, the requests separated by "----" lines.
    const char* traceDir = std::getenv("ORVANE_E2E_TRACE_DIR");
    if (!traceDir || !*traceDir) return;
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::path base = std::filesystem::path(traceDir) / name;
    std::ofstream(base.string() + ".log") << AppLog();
    std::ofstream requests(base.string() + ".requests");
    for (const auto& r : sim_->daemon().Requests()) requests << r.raw << "\n----\n";
  }

  void StartSim(std::string_view scenario) {
    auto parsed = sim::ParseScenario(scenario);
    // An ASSERT here only leaves this helper, so the test goes on; a failed start shows later as a
    // null sim_.
    ASSERT_TRUE(parsed) << parsed.error().message();
    sim::SimulatorOptions opts;
    opts.path = ep_.path();
    opts.scenario = std::move(*parsed);
    auto s = sim::Simulator::Start(std::move(opts));
    ASSERT_TRUE(s) << s.error().message();
    sim_ = std::move(*s);
  }

  std::map<std::string, std::string> Env() {
    // Points the program at the simulator's socket and keeps every file it writes under dir_; the
    // tests read opened URLs back from shell.log.
    std::map<std::string, std::string> env = {
        {"ORVANE_SOCKET", ep_.path()},
        {"ORVANE_HEADLESS_CONTROL", (dir_ / "control.sock").string()},
        {"ORVANE_TEST_SHELL_LOG", (dir_ / "shell.log").string()},
        {"ORVANE_TEST_MUTEX_DIR", dir_.string()},
        {"ORVANE_TEST_SERVICE_STATE", "Running"},
        {"OV_LOGS_DIR", dir_.string()},
        {"OV_NO_LOGS_NO_SUPPORT", "true"},
        // Nothing leaves the machine: no update feed answers here.
        {"OV_UPDATE_FEED_URL", "https://127.0.0.1:1"},
        {"XDG_DOWNLOAD_DIR", (dir_ / "Downloads").string()},
    };
    // Entries a test puts in extraEnv_ before StartApp replace or add to the defaults, e.g. a
    // registry file or ORVANE_TEST_NOTEPAD_STAYS_OPEN.
    for (const auto& [k, v] : extraEnv_) env[k] = v;
    return env;
  }

  void StartApp() {
    // Replacing app_ kills a program still held there, and a restarted program's output truncates
    // app.log.
    app_ = std::make_unique<childProcess>(ORVANE_IPN_PATH, std::vector<std::string>{}, Env(),
                                          (dir_ / "app.log").string());
    // The client retries for its default 20 s while the program creates its socket; if it never
    // connects, the failure message is the program's log.
    ctl_ = std::make_unique<controlClient>((dir_ / "control.sock").string());
    ASSERT_TRUE(ctl_->connected()) << readFile((dir_ / "app.log").string());
  }

  // Asks the program for its state on every call, so callers always see the current icon.
  json::object Icon() { return firstIcon(ctl_->State()); }
  std::string ToolTip() {
    auto icon = Icon();
    // An icon without a tool tip reads as "", so polling keeps going instead of throwing.
    return icon.contains("tool_tip") ? std::string(icon.at("tool_tip").as_string()) : "";
  }
  ::testing::AssertionResult ToolTipIs(std::string_view want) {
    // Polled because the tool tip follows daemon notifications that the program handles
    // asynchronously.
    return PollUntil(kWaitLimit, base::Sprintf("the tool tip %q", want), [&] { return ToolTip() == want; });
  }
  bool Requested(std::string_view method, std::string_view target) {
    for (const auto& r : sim_->daemon().Requests()) {
      // Target by prefix, so "/localapi/v0/files/.." matches any request whose target begins with
      // it.
      if (r.method == method && r.target.starts_with(target)) return true;
    }
    return false;
  }
  // Opens the menu and gives its top level; the menu stays open.
  json::array OpenMenu() {
    auto r = ctl_->Do("open-menu");
    // An EXPECT, so a failed open is reported and the test carries on with an empty menu.
    EXPECT_TRUE(r.at("ok").as_bool()) << json::serialize(r);
    // A reply without "open", or with it false, gives an empty array, which tests read as the menu
    // not opening.
    if (!r.contains("open") || !r.at("open").as_bool()) return {};
    return Icon().at("menu").as_array();
  }
  void GoRunning() {
    sim_->daemon().InjectNotify(json::parse(kRunningNotify).as_object());
    // The tool tip is the sign that the notification has been taken in.
    ASSERT_TRUE(ToolTipIs("Orvane: Connected. Right click for options.")) << ToolTip();
  }
  std::string AppLog() { return readFile((dir_ / "app.log").string()); }
  std::string ShellLog() { return readFile((dir_ / "shell.log").string()); }

  // Every request the daemon got with this method and exact target.
  std::vector<sim::RecordedRequest> RequestsTo(std::string_view method, std::string_view target) {
    std::vector<sim::RecordedRequest> out;
    for (auto& r : sim_->daemon().Requests()) {
      // Unlike Requested, the target must match exactly, so a target with a query string added is
      // not counted.
      if (r.method == method && r.target == target) out.push_back(std::move(r));
    }
    return out;
  }
  static std::string Body(const sim::RecordedRequest& r) {
    // Everything after the first blank line of the raw request; "" when the request has no header
    // end.
    size_t at = r.raw.find("\r\n\r\n");
    return at == std::string::npos ? "" : r.raw.substr(at + 4);
  }
  // The members a preference edit sets: each "...Set" flag that is true,
  // with the value of its field.
  static json::object EditedPrefs(const sim::RecordedRequest& r) {
    // json::parse throws on a body that is not JSON. Example:
    // {"RouteAllSet":true,"RouteAll":true,"ForceDaemonSet":true} gives
    // {"RouteAll":true,"ForceDaemon":null}, the null because ForceDaemon is not in the body.
    json::object body = json::parse(Body(r)).as_object();
    json::object out;
    for (const auto& [key, value] : body) {
      std::string_view k = key;
      // size() > 3 leaves out a member named just "Set", which would give an empty field name.
      if (k.size() > 3 && k.ends_with("Set") && value.is_bool() && value.as_bool()) {
        std::string field(k.substr(0, k.size() - 3));
        out[field] = body.contains(field) ? body.at(field) : json::value(nullptr);
      }
    }
    return out;
  }
  void AwaitPatches(size_t n) {
    // A total count, so callers pass the number seen before the action plus the edits they expect.
    ASSERT_TRUE(PollUntil(kWaitLimit, "the preference edits reaching the daemon", [&] { return RequestsTo("PATCH", "/localapi/v0/prefs").size() >= n; })) << AppLog();
  }
  // The path "Submenu/Item" of an item one level down, by its text.
  static std::string PathIn(const json::array& menu, std::string_view text) {
    // Searches only items with both a submenu and a text, one level down, and the first match
    // wins; "" when no submenu holds the text, which callers assert against.
    for (const auto& v : menu) {
      const json::object& item = v.as_object();
      if (!item.contains("submenu") || !item.contains("text")) continue;
      if (itemByText(item.at("submenu").as_array(), text)) return std::string(item.at("text").as_string()) + "/" + std::string(text);
    }
    return "";
  }

  // Read by Env, so it must be filled before StartApp.
  std::map<std::string, std::string> extraEnv_;
  testing::TestEndpoint ep_{"e2e"};
  std::filesystem::path dir_;
  // After ep_ in the declarations, so destroyed before it; held by pointer so tests can stop and
  // restart the simulator and the program.
  std::unique_ptr<sim::Simulator> sim_;
  std::unique_ptr<childProcess> app_;
  std::unique_ptr<controlClient> ctl_;
};

TEST_F(TrayE2ETest, LoginFlowFromNeedsLoginToRunning) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in.")) << AppLog();
  // The balloon that needs login is up as soon as the tray shows the login tool tip.
  auto balloon = Icon().at("balloon").as_object();
  EXPECT_EQ(balloon.at("title").as_string(), "Orvane Authentication Needed");
  EXPECT_EQ(balloon.at("text").as_string(), "Click the Orvane icon to log in.");
  // Icon ids are compared as numbers; the message says which icon each stands for.
  EXPECT_EQ(Icon().at("icon_id").as_int64(), 10) << "down (theme unknown)";

  // Clicking the balloon is what starts the interactive login here.
  ASSERT_TRUE(ctl_->Do("click-balloon").at("ok").as_bool());
  auto login = sim_->daemon().WaitForRequest("POST", "/localapi/v0/login-interactive*");
  EXPECT_TRUE(login) << login.error().message();
  // Exact equality with the URL and one newline means exactly one URL was opened.
  EXPECT_TRUE(PollUntil(kWaitLimit, "the login URL in the shell log",
                        [&] { return readFile((dir_ / "shell.log").string()) == std::string(kLoginURL) + "\n"; }))
      << readFile((dir_ / "shell.log").string());

  GoRunning();
  EXPECT_EQ(Icon().at("icon_id").as_int64(), 8) << "up (theme unknown)";
  json::array menu = OpenMenu();
  EXPECT_EQ(visibleTexts(menu),
            (std::vector<std::string>{"Connected", "&Disconnect", "&Log in...", "This device: desk (100.64.0.1)",
                                      "Network devices", "Exit node", "Preferences", "&About...", "E&xit"}));
  // Items are named by their shown text, & mnemonics included, and submenu items by
  // "Submenu/Item".
  ASSERT_TRUE(ctl_->Do("choose This device: desk (100.64.0.1)").at("ok").as_bool());
  EXPECT_TRUE(PollUntil(kWaitLimit, "the address on the clipboard",
                        [&] { return ctl_->State().at("clipboard") == "100.64.0.1"; }));
}

TEST_F(TrayE2ETest, DisconnectAndPreferencesRoundTripThroughTheDaemon) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  GoRunning();
  OpenMenu();
  ASSERT_TRUE(ctl_->Do("choose &Disconnect").at("ok").as_bool());
  // Disconnect is carried out as a prefs edit that turns WantRunning off.
  auto disconnect = sim_->daemon().WaitForRequest(
      {"PATCH", "/localapi/v0/prefs", {"\"WantRunning\":false", "\"WantRunningSet\":true"}}, 1, kWaitLimit);
  EXPECT_TRUE(disconnect) << disconnect.error().message();
  ASSERT_TRUE(ToolTipIs("Orvane: Disconnected. Click to connect."));
  json::array menu = OpenMenu();
  const json::object* connect = itemByText(menu, "&Connect");
  ASSERT_NE(connect, nullptr);
  EXPECT_TRUE(connect->at("visible").as_bool());
  EXPECT_TRUE(connect->at("enabled").as_bool());
  // Disconnect stays in the menu, hidden, rather than being removed, so itemByText still finds it.
  EXPECT_FALSE(itemByText(menu, "&Disconnect")->at("visible").as_bool());
  ASSERT_TRUE(ctl_->Do("close-menu").at("ok").as_bool());

  // Each preference check item: the click reaches the daemon, the change
  // comes back on the stream and shows at the next opening.
  const std::pair<const char*, const char*> checks[] = {
      {"Allow &incoming connections", "ShieldsUp"},
      {"Use Orvane &DNS settings", "CorpDNS"},
      {"Use Orvane &subnets", "RouteAll"},
  };
  // For each check item, the daemon's stored value must flip and then the check mark must follow
  // it. Both are polled because the change goes to the daemon, comes back on the notification
  // stream and only then reaches the menu.
  for (auto [text, field] : checks) {
    SCOPED_TRACE(text);
    // The daemon's value before the click, so the poll sees a flip in either direction.
    const bool before = sim_->daemon().Prefs().at(field).as_bool();
    menu = OpenMenu();
    const json::object* prefsMenu = itemByText(menu, "Preferences");
    ASSERT_NE(prefsMenu, nullptr);
    const bool shownBefore = itemByText(prefsMenu->at("submenu").as_array(), text)->at("checked").as_bool();
    ASSERT_TRUE(ctl_->Do(std::string("choose Preferences/") + text).at("ok").as_bool());
    ASSERT_TRUE(PollUntil(kWaitLimit, base::Sprintf("the daemon's %s changed", field),
                          [&] { return sim_->daemon().Prefs().at(field).as_bool() != before; }));
    ASSERT_TRUE(PollUntil(kWaitLimit, "the changed check mark in the menu", [&] {
      // Each attempt opens and closes the menu, so the next item's OpenMenu starts from a closed
      // menu.
      json::array m = OpenMenu();
      bool shown = itemByText(itemByText(m, "Preferences")->at("submenu").as_array(), text)->at("checked").as_bool();
      (void)ctl_->Do("close-menu");
      return shown != shownBefore;
    }));
  }
}

TEST_F(TrayE2ETest, RunUnattendedAsksFirst) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  GoRunning();
  // The raw text of the latest PATCH to any target, "" when there is none.
  auto lastPatch = [&] {
    std::string body;
    for (const auto& r : sim_->daemon().Requests()) {
      if (r.method == "PATCH") body = r.raw;
    }
    return body;
  };
  // No: the check mark reverts and the edit says false.
  OpenMenu();
  // The answer is given before the item is chosen, so the confirmation box the item raises gets
  // "no".
  ASSERT_TRUE(ctl_->Do("answer-msgbox no").at("ok").as_bool());
  ASSERT_TRUE(ctl_->Do("choose Preferences/Run unattended").at("ok").as_bool());
  // A declined choice still sends an edit: ForceDaemonSet is true, and the checks below make sure
  // ForceDaemon itself is not true.
  auto declined = sim_->daemon().WaitForRequest({"PATCH", "/localapi/v0/prefs", {"\"ForceDaemonSet\":true"}}, 1, kWaitLimit);
  ASSERT_TRUE(declined) << declined.error().message();
  EXPECT_EQ(lastPatch().find("\"ForceDaemon\":true"), std::string::npos) << lastPatch();
  EXPECT_NE(AppLog().find("unattended mode declined"), std::string::npos);
  json::array m = OpenMenu();
  EXPECT_FALSE(
      itemByText(itemByText(m, "Preferences")->at("submenu").as_array(), "Run unattended")->at("checked").as_bool());
  (void)ctl_->Do("close-menu");

  // Yes: the daemon is asked to run unattended.
  OpenMenu();
  ASSERT_TRUE(ctl_->Do("answer-msgbox yes").at("ok").as_bool());
  ASSERT_TRUE(ctl_->Do("choose Preferences/Run unattended").at("ok").as_bool());
  EXPECT_TRUE(PollUntil(kWaitLimit, "the daemon's ForceDaemon set", [&] {
    auto prefs = sim_->daemon().Prefs();
    return prefs.contains("ForceDaemon") && prefs.at("ForceDaemon").as_bool();
  })) << lastPatch();
  EXPECT_NE(AppLog().find("unattended mode confirmed"), std::string::npos);
}

TEST_F(TrayE2ETest, CtrlShowsTheDebugRows) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  GoRunning();
  // 17 is the virtual-key code of Ctrl; the key is held only while the menu opens, and that menu
  // keeps the debug rows.
  ASSERT_TRUE(ctl_->Do("key 17 down").at("ok").as_bool());
  json::array m = OpenMenu();
  (void)ctl_->Do("close-menu");
  ASSERT_TRUE(ctl_->Do("key 17 up").at("ok").as_bool());
  auto texts = visibleTexts(m);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Debug"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Key expiration: Never"), texts.end());
  // From the Running notification's engine counts: 1536 bytes read as 1.5KB, 100 as 100B, NumLive
  // 1 as "1 link".
  EXPECT_NE(std::find(texts.begin(), texts.end(), "1.5KB received  |  100B sent  |  1 link"), texts.end());
  const json::object* debug = itemByText(m, "Debug");
  EXPECT_EQ(visibleTexts(debug->at("submenu").as_array()),
            (std::vector<std::string>{"Server: https://control.orvane.example", "Bug report...",
                                      "Use &Notepad for URLs", "Full &mesh mode"}));
  // Without Ctrl they are gone again.
  texts = visibleTexts(OpenMenu());
  (void)ctl_->Do("close-menu");
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "Debug"), texts.end());
}

TEST_F(TrayE2ETest, DaemonGoneShowsTheExplanationThenReconnects) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  GoRunning();
  // Break the stream once the program has moved to its engine-updates
  // watch: a daemon gone during the switch is the watch-failure path.
  ASSERT_TRUE(PollUntil(kWaitLimit, "one watch with mask 15",
                        [&] { return sim_->daemon().OpenWatchMasks() == std::vector<uint64_t>{15}; }));
  sim_->Stop();
  sim_.reset();
  // The program logs the service state after it loses the daemon; waiting for that line keeps the
  // menu request from coming too early.
  ASSERT_TRUE(PollUntil(kWaitLimit, "the log line \"ui: service state: Running\"",
                        [&] { return AppLog().find("ui: service state: Running") != std::string::npos; }))
      << AppLog();
  // The menu gives way to the explanation while the daemon is away: the
  // request blocks in the box, which a second connection reads and answers.
  json::object opened;
  // open-menu does not answer while the box is up, so it runs on its own thread while a second
  // connection reads the box from state and answers it. opened is read only after join.
  std::thread asker([&] { opened = ctl_->Do("open-menu"); });
  controlClient other((dir_ / "control.sock").string());
  json::object box;
  EXPECT_TRUE(PollUntil(kWaitLimit, "the error box", [&] {
    auto boxes = other.State().at("msgboxes").as_array();
    if (boxes.empty()) return false;
    box = boxes[0].as_object();
    return true;
  }));
  (void)other.Do("answer-msgbox ok");
  asker.join();
  // The menu itself does not open while the daemon is away.
  EXPECT_FALSE(opened.at("open").as_bool()) << json::serialize(opened);
  EXPECT_EQ(box.at("title").as_string(), "Orvane Error");
  EXPECT_TRUE(std::string(box.at("text").as_string()).starts_with("Failed to connect to Orvane service.\r\n\r\nVersion "))
      << json::serialize(box);
  EXPECT_EQ(ToolTip(), "Orvane: Windows service not running.");

  // A fresh simulator on the same endpoint path; the tray has to find it again without a restart.
  StartSim(kNeedsLogin);
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in.")) << AppLog();
  EXPECT_TRUE(OpenMenu().size() > 0) << "the menu opens again";
  EXPECT_NE(AppLog().find("disconnected after"), std::string::npos);
}

TEST_F(TrayE2ETest, BackendErrorBoxThenTheProcessEnds) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  // A notification carrying only ErrMessage.
  sim_->daemon().InjectNotify(json::object{{"ErrMessage", "simulated backend fault"}});
  ASSERT_TRUE(PollUntil(kWaitLimit, "the backend error box", [&] { return !ctl_->State().at("msgboxes").as_array().empty(); }));
  auto box = ctl_->State().at("msgboxes").as_array()[0].as_object();
  EXPECT_EQ(box.at("text").as_string(), "Orvane backend error:\r\nsimulated backend fault");
  // The process is still alive while the box waits for its answer.
  EXPECT_TRUE(app_->Running()) << "the process waits for the box";
  (void)ctl_->Do("answer-msgbox ok");
  // After the box is answered the process ends with status 1.
  EXPECT_EQ(app_->Wait(20s), 1);
  EXPECT_NE(AppLog().find("backend error: simulated backend fault"), std::string::npos);
}

// Files sent from other systems: a name no system may write stays waiting in
// the daemon without holding up the ones after it, and a name only Windows
// refuses lands under its safe form.
TEST_F(TrayE2ETest, ReceivedFileAfterARefusedNameStillLands) {
  // XDG_DOWNLOAD_DIR points here, and the directory is made before the program starts.
  std::filesystem::create_directories(dir_ / "Downloads");
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  GoRunning();
  // In order: a name that leaves its directory, a name with ':', and a plain name that must still
  // arrive after both.
  sim_->daemon().AddFile({"../escape.txt", "never"});
  sim_->daemon().AddFile({"report: Q3.pdf", "quarter"});
  sim_->daemon().AddFile({"later.txt", "later"});
  EXPECT_TRUE(PollUntil(kWaitLimit, "later.txt in Downloads", [&] { return readFile((dir_ / "Downloads" / "later.txt").string()) == "later"; })) << AppLog();
  EXPECT_TRUE(PollUntil(kWaitLimit, "the DELETE of later.txt", [&] { return Requested("DELETE", "/localapi/v0/files/later.txt"); }));
  // The ':' lands as '_'.
  EXPECT_EQ(readFile((dir_ / "Downloads" / "report_ Q3.pdf").string()), "quarter");
  // The prefix match catches any DELETE of the refused name.
  EXPECT_FALSE(Requested("DELETE", "/localapi/v0/files/..")) << "a refused file stays in the daemon";
  EXPECT_NE(AppLog().find("fetchFiles: refusing received file name \"../escape.txt\": not a single path element"),
            std::string::npos)
      << AppLog();
  std::vector<std::string> landed;
  // Exactly the two accepted files and nothing else.
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "Downloads")) landed.push_back(e.path().filename());
  std::sort(landed.begin(), landed.end());
  EXPECT_EQ(landed, (std::vector<std::string>{"later.txt", "report_ Q3.pdf"}));
  // Where "../escape.txt" would have landed from Downloads.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.txt"));
}

TEST_F(TrayE2ETest, ResetToDefaultsSendsExactlyTheDefaultEdit) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  GoRunning();
  // The count before the reset, so the newest PATCH after it is the reset's own edit.
  const size_t before = RequestsTo("PATCH", "/localapi/v0/prefs").size();
  OpenMenu();
  ASSERT_TRUE(ctl_->Do("choose Preferences/Reset to defaults").at("ok").as_bool());
  AwaitPatches(before + 1);
  auto patches = RequestsTo("PATCH", "/localapi/v0/prefs");
  // Only members whose Set flag is true are compared, so fields the edit does not touch do not
  // matter.
  EXPECT_EQ(json::serialize(EditedPrefs(patches.back())),
            // ForceDaemon false is left out of the body (it is omitted when
            // false), which the daemon reads as false.
            R"({"RouteAll":true,"AllowSingleHosts":true,"CorpDNS":true,"NotepadURLs":false,"ForceDaemon":null})")
      << Body(patches.back());
  EXPECT_NE(AppLog().find("Setting options to defaults"), std::string::npos);
}

TEST_F(TrayE2ETest, LogInAndLogOutSendTheirRequests) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  json::array menu = OpenMenu();
  const json::object* login = itemByText(menu, "&Log in...");
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(login->at("visible").as_bool());
  ASSERT_TRUE(ctl_->Do("choose &Log in...").at("ok").as_bool());
  // Polled to exactly 1; the last check of the test shows that the logout did not add another.
  ASSERT_TRUE(PollUntil(kWaitLimit, "one interactive login request", [&] { return RequestsTo("POST", "/localapi/v0/login-interactive").size() == 1; }));
  EXPECT_EQ(Body(RequestsTo("POST", "/localapi/v0/login-interactive")[0]), "");

  menu = OpenMenu();
  // Log out is looked up one level down by its text, wherever its submenu is.
  const std::string logout = PathIn(menu, "Log out");
  ASSERT_FALSE(logout.empty()) << json::serialize(menu);
  ASSERT_TRUE(ctl_->Do("choose " + logout).at("ok").as_bool());
  ASSERT_TRUE(PollUntil(kWaitLimit, "one logout request", [&] { return RequestsTo("POST", "/localapi/v0/logout").size() == 1; }));
  EXPECT_EQ(Body(RequestsTo("POST", "/localapi/v0/logout")[0]), "");
  EXPECT_EQ(RequestsTo("POST", "/localapi/v0/login-interactive").size(), 1u) << "one login request only";
}

TEST_F(TrayE2ETest, AdminConsoleOpensTheAdminPage) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  // The row is offered to administrators.
  json::object notify = json::parse(kRunningNotify).as_object();
  // The admin capability on the self node is what makes the tray offer the row.
  notify["NetMap"].as_object()["SelfNode"].as_object()["Capabilities"] = json::array{"https://orvane.com/cap/is-admin"};
  sim_->daemon().InjectNotify(notify);
  ASSERT_TRUE(ToolTipIs("Orvane: Connected. Right click for options.")) << ToolTip();
  json::array menu = OpenMenu();
  const std::string admin = PathIn(menu, "Admin console...");
  ASSERT_FALSE(admin.empty()) << json::serialize(menu);
  auto chosen = ctl_->Do("choose " + admin);
  ASSERT_TRUE(chosen.at("ok").as_bool()) << admin << ": " << json::serialize(chosen);
  // The URL is the prefs' ControlURL with "/admin/machines" appended, and exactly one URL is
  // opened.
  EXPECT_TRUE(PollUntil(kWaitLimit, "the admin console in the shell log", [&] { return ShellLog() == "https://control.orvane.example/admin/machines\n"; })) << ShellLog();
}

TEST_F(TrayE2ETest, CopyingThisDeviceConfirmsOrLogsTheFailure) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  GoRunning();
  OpenMenu();
  ASSERT_TRUE(ctl_->Do("choose This device: desk (100.64.0.1)").at("ok").as_bool());
  ASSERT_TRUE(PollUntil(kWaitLimit, "the address on the clipboard", [&] { return ctl_->State().at("clipboard") == "100.64.0.1"; }));
  // An empty object when the icon has no balloon, so it can be polled and read without throwing.
  auto balloon = [&] {
    json::object icon = Icon();
    return icon.contains("balloon") && icon.at("balloon").is_object() ? icon.at("balloon").as_object() : json::object{};
  };
  ASSERT_TRUE(PollUntil(kWaitLimit, "the \"My Address\" balloon", [&] { return balloon().contains("title") && balloon().at("title") == "My Address"; }))
      << json::serialize(Icon());
  EXPECT_EQ(balloon().at("text").as_string(), "Copied the IP address (100.64.0.1) to the Clipboard");
  ASSERT_TRUE(ctl_->Do("click-balloon").at("ok").as_bool());

  // Another program holds the clipboard: the failure is logged, no balloon.
  ASSERT_TRUE(ctl_->Do("hold-clipboard on").at("ok").as_bool());
  OpenMenu();
  ASSERT_TRUE(ctl_->Do("choose This device: desk (100.64.0.1)").at("ok").as_bool());
  EXPECT_TRUE(PollUntil(kWaitLimit, "the clipboard failure in the log", [&] { return AppLog().find("unable to clear clipboard: ") != std::string::npos; })) << AppLog();
  // The balloon from the first copy was clicked away, so an empty balloon means the failed copy
  // showed none.
  EXPECT_TRUE(balloon().empty()) << json::serialize(Icon());
  ASSERT_TRUE(ctl_->Do("hold-clipboard off").at("ok").as_bool());
}

TEST_F(TrayE2ETest, TrayClickInNeedsMachineAuthOpensTheAdminPage) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  GoRunning();
  // A notification carrying only State 3.
  sim_->daemon().InjectNotify(json::object{{"State", 3}});
  ASSERT_TRUE(ToolTipIs("Orvane: Server has not approved this device.")) << ToolTip();
  // The login count before the click, so the final check proves the click opened the admin page
  // and did not log in.
  const size_t logins = RequestsTo("POST", "/localapi/v0/login-interactive").size();
  ASSERT_TRUE(ctl_->Do("click left").at("ok").as_bool());
  EXPECT_TRUE(PollUntil(kWaitLimit, "the admin console in the shell log", [&] { return ShellLog() == "https://control.orvane.example/admin/machines\n"; })) << ShellLog();
  EXPECT_NE(AppLog().find("trayClicked: state=NeedsMachineAuth"), std::string::npos);
  EXPECT_EQ(RequestsTo("POST", "/localapi/v0/login-interactive").size(), logins);
}

TEST_F(TrayE2ETest, TrayClickWhileTheExpiryWarningShowsLogsIn) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  json::object notify = json::parse(kRunningNotify).as_object();
  // Expires within the day: the warning shows.
  std::time_t soon = std::time(nullptr) + 3600;
  char expiry[32];
  std::strftime(expiry, sizeof expiry, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&soon));
  notify["NetMap"].as_object()["Expiry"] = expiry;
  sim_->daemon().InjectNotify(notify);
  ASSERT_TRUE(ToolTipIs("Orvane: Please refresh your session.")) << ToolTip();
  EXPECT_EQ(Icon().at("balloon").at("title").as_string(), "Your network login will expire soon");
  ASSERT_TRUE(ctl_->Do("click left").at("ok").as_bool());
  ASSERT_TRUE(PollUntil(kWaitLimit, "one interactive login request", [&] { return RequestsTo("POST", "/localapi/v0/login-interactive").size() == 1; })) << AppLog();
  EXPECT_EQ(Body(RequestsTo("POST", "/localapi/v0/login-interactive")[0]), "");
  EXPECT_NE(AppLog().find("trayClicked: state=Running"), std::string::npos);
}

// The rows that show and how they read, state by state.
TEST_F(TrayE2ETest, MenuInStartingNeedsMachineAuthAndInUseOtherUser) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  GoRunning();
  // For each injected notification: the visible rows in order, and which of those rows are
  // enabled, also in order.
  struct Case {
    json::object notify;
    std::vector<std::string> visible;
    std::vector<std::string> enabled;
  } cases[] = {
      {json::object{{"State", 5}},
       {"Connecting...", "&Disconnect", "&Log in...", "This device", "Network devices", "Exit node", "Preferences",
        "&About...", "E&xit"},
       {"&Disconnect", "&Log in...", "Preferences", "&About...", "E&xit"}},
      {json::object{{"State", 3}},
       {"Server has not approved this device yet.", "&Connect", "&Disconnect", "&Log in...", "This device",
        "Network devices", "Exit node", "Preferences", "&About...", "E&xit"},
       {"&Disconnect", "&Log in...", "Preferences", "&About...", "E&xit"}},
      {json::object{{"State", 1}, {"ErrMessage", "held by someone else"}},
       {"held by someone else", "&Connect", "&Log in...", "&About...", "E&xit"},
       {"&Log in...", "&About...", "E&xit"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json::serialize(c.notify));
    sim_->daemon().InjectNotify(c.notify);
    json::array menu;
    // Only the visible rows are polled, since each notification is handled asynchronously; the
    // enabled rows are then taken from the last menu the poll read.
    ASSERT_TRUE(PollUntil(kWaitLimit, "the rows this state shows", [&] {
      menu = OpenMenu();
      (void)ctl_->Do("close-menu");
      return visibleTexts(menu) == c.visible;
    })) << ::testing::PrintToString(visibleTexts(menu));
    std::vector<std::string> enabled;
    for (const auto& v : menu) {
      const json::object& item = v.as_object();
      // A row counts as enabled only when it has a non-empty text, is visible and enabled, and is
      // not a separator.
      if (item.contains("text") && item.at("visible").as_bool() && item.at("enabled").as_bool() &&
          !item.at("text").as_string().empty() && !(item.contains("separator") && item.at("separator").as_bool())) {
        enabled.emplace_back(item.at("text").as_string());
      }
    }
    EXPECT_EQ(enabled, c.enabled);
  }
  // Through all three states no box has appeared, and the process is still running.
  EXPECT_TRUE(ctl_->State().at("msgboxes").as_array().empty()) << "another user's message is shown only on a click";
  EXPECT_TRUE(app_->Running());
}

TEST_F(TrayE2ETest, HiddenPreferencesMenuIsNotBuilt) {
  // A registry file the program is pointed at through ORVANE_TEST_REGISTRY, which has to be in
  // extraEnv_ before StartApp.
  const std::string reg = (dir_ / "registry.json").string();
  {
    std::ofstream f(reg);
    f << R"({"HKLM\\SOFTWARE\\Policies\\Orvane": {"PreferencesMenu": "hide"}})";
  }
  extraEnv_["ORVANE_TEST_REGISTRY"] = reg;
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  GoRunning();
  json::array menu = OpenMenu();
  // The item is not built at all, so there is no hidden entry left for itemByText to find.
  EXPECT_EQ(itemByText(menu, "Preferences"), nullptr) << json::serialize(menu);
  EXPECT_EQ(visibleTexts(menu),
            (std::vector<std::string>{"Connected", "&Disconnect", "&Log in...", "This device: desk (100.64.0.1)",
                                      "Network devices", "Exit node", "&About...", "E&xit"}));
}

TEST_F(TrayE2ETest, HelpInTheExitNodeBoxOpensItsPage) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  GoRunning();
  const size_t before = RequestsTo("PATCH", "/localapi/v0/prefs").size();
  OpenMenu();
  // Choosing this item raises a confirmation box.
  ASSERT_TRUE(ctl_->Do("choose Exit node/Run exit node...").at("ok").as_bool());
  ASSERT_TRUE(PollUntil(kWaitLimit, "a message box", [&] { return !ctl_->State().at("msgboxes").as_array().empty(); }));
  EXPECT_EQ(ctl_->State().at("msgboxes").as_array()[0].at("title").as_string(), "Run exit node?");
  auto help = ctl_->Do("answer-msgbox help");
  ASSERT_TRUE(help.at("ok").as_bool()) << json::serialize(help);
  // "handled" in the reply shows the Help button was acted on; the test then expects the box to
  // stay up.
  EXPECT_TRUE(help.at("handled").as_bool());
  EXPECT_TRUE(PollUntil(kWaitLimit, "the Help page in the shell log", [&] {
    std::string log = ShellLog();
    // Only the page's prefix and the closing newline are checked, since the v= value is not fixed
    // by the test.
    return log.starts_with("https://orvane.com/s/win-run-exit?v=") && log.ends_with("\n");
  })) << ShellLog();
  EXPECT_FALSE(ctl_->State().at("msgboxes").as_array().empty()) << "Help leaves the box open";
  ASSERT_TRUE(ctl_->Do("answer-msgbox no").at("ok").as_bool());
  ASSERT_TRUE(PollUntil(kWaitLimit, "\"exit mode declined\" in the log", [&] { return AppLog().find("exit mode declined") != std::string::npos; }));
  // The PATCH count is unchanged, so answering No sent no prefs edit.
  EXPECT_EQ(RequestsTo("PATCH", "/localapi/v0/prefs").size(), before) << "No sends nothing";
}

TEST_F(TrayE2ETest, SecondInstanceExitsAtOnce) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  auto env = Env();
  // The second copy gets its own control socket path, so the two do not clash on it; it must end
  // with status 0 and log the single-instance lock.
  env["ORVANE_HEADLESS_CONTROL"] = (dir_ / "control2.sock").string();
  childProcess second(ORVANE_IPN_PATH, {}, env, (dir_ / "second.log").string());
  EXPECT_EQ(second.Wait(30s), 0);
  std::string log = readFile((dir_ / "second.log").string());
  EXPECT_NE(log.find("ui: Cannot create mutex Local\\OrvaneUIMutex; UI already running."), std::string::npos) << log;
  EXPECT_TRUE(app_->Running());
}

// Exit ends the process promptly whatever is still open, and the tray can
// be started again at once (the single-instance lock went with it). Each
// case leaves something waiting that no one will finish.
TEST_F(TrayE2ETest, ExitEndsPromptlyWithSomethingLeftOpen) {
  struct Case {
    const char* name;
    std::string choose;  // what is left open
    std::function<bool()> leftOpen;
    // Compared with whether the log reports a task still running at exit.
    bool abandoned;  // a task had to be left running at exit
  };
  const Case cases[] = {
      {"bug report's Notepad", "Debug/Bug report...",
       [this] { return readFile((dir_ / "shell.log").string()).find("notepad ") != std::string::npos; },
       false},
      {"Run exit node? box", "Exit node/Run exit node...",
       [this] { return !ctl_->State().at("msgboxes").as_array().empty(); }, true},
  };
  // Set once before the loop, so both cases start the program with it.
  extraEnv_["ORVANE_TEST_NOTEPAD_STAYS_OPEN"] = "1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartApp();
    ASSERT_TRUE(ToolTipIs("Orvane: Please log in.")) << AppLog();
    GoRunning();
    // Ctrl is held while the menu opens so that the Debug submenu the first case needs is there.
    ASSERT_TRUE(ctl_->Do("key 17 down").at("ok").as_bool());
    OpenMenu();
    ASSERT_TRUE(ctl_->Do("key 17 up").at("ok").as_bool());
    ASSERT_TRUE(ctl_->Do("choose " + c.choose).at("ok").as_bool());
    ASSERT_TRUE(PollUntil(kWaitLimit, c.name + std::string(" left open"), [&] { return c.leftOpen(); })) << AppLog();

    OpenMenu();
    ASSERT_TRUE(ctl_->Do("choose E&xit").at("ok").as_bool());
    // Status 0 within 10 s, even though something is still left open.
    EXPECT_EQ(app_->Wait(10s), 0) << "the process did not end after Exit\n" << AppLog();
    std::string log = AppLog();
    EXPECT_NE(log.find("ui: app exiting"), std::string::npos) << log;
    EXPECT_EQ(log.find("ui: exiting with 1 background tasks still running") != std::string::npos, c.abandoned)
        << log;

    // A new tray starts instead of finding the old one's lock.
    StartApp();
    EXPECT_TRUE(ToolTipIs("Orvane: Connected. Right click for options.")) << AppLog();
    EXPECT_EQ(AppLog().find("UI already running"), std::string::npos) << AppLog();
    // Cleanup for the next case: the program is killed, shell.log is removed so the next Notepad
    // check does not see this case's line, and a fresh simulator starts from the login state.
    app_.reset();
    std::filesystem::remove(dir_ / "shell.log");
    sim_->Stop();
    sim_.reset();
    StartSim(kNeedsLogin);
  }
}

TEST_F(TrayE2ETest, CommandLineRefusals) {
  // Each case pairs arguments with a piece of text the program's output must contain; every case
  // must end with status 1.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"/server"}, "the orvane-ipn.exe binary is no longer the server; use orvaned.exe"},
      {{"/push", "a", "b"}, "Usage: "},
      {{"/client", "x"}, "Usage: "},
      {{"/INSTALL"}, "Usage: "},
  };
  for (const auto& [args, want] : cases) {
    // The child truncates cli.log when it starts, so each check reads only this run's output.
    childProcess p(ORVANE_IPN_PATH, args, Env(), (dir_ / "cli.log").string());
    EXPECT_EQ(p.Wait(30s), 1) << args[0];
    EXPECT_NE(readFile((dir_ / "cli.log").string()).find(want), std::string::npos) << args[0];
  }
}

}  // namespace
}  // namespace orvane::e2e
