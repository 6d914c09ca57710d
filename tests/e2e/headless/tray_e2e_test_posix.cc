// The headless orvane-ipn driven from outside through its toolkit's control
// socket, against the daemon simulator over a real Unix socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "headless_driver.h"
#include "safesocket/test_endpoint.h"
#include "simulator.h"

namespace orvane::e2e {
namespace {

using namespace std::chrono_literals;
namespace json = boost::json;

constexpr std::string_view kLoginURL = "https://login.orvane.example/a/e2e-login";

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

class TrayE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(ep_.path()).parent_path() / "app";
    std::filesystem::create_directories(dir_);
    StartSim(kNeedsLogin);
  }
  void TearDown() override {
    app_.reset();
    if (sim_) {
      SaveTrace();
      sim_->Stop();
    }
  }

  // With ORVANE_E2E_TRACE_DIR set, keeps the program's whole log and every
  // request the daemon got, so that two builds' runs can be compared.
  void SaveTrace() {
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
    ASSERT_TRUE(parsed) << parsed.error().message();
    sim::SimulatorOptions opts;
    opts.path = ep_.path();
    opts.scenario = std::move(*parsed);
    auto s = sim::Simulator::Start(std::move(opts));
    ASSERT_TRUE(s) << s.error().message();
    sim_ = std::move(*s);
  }

  std::map<std::string, std::string> Env() {
    return {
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
  }

  void StartApp() {
    app_ = std::make_unique<childProcess>(ORVANE_IPN_PATH, std::vector<std::string>{}, Env(),
                                          (dir_ / "app.log").string());
    ctl_ = std::make_unique<controlClient>((dir_ / "control.sock").string());
    ASSERT_TRUE(ctl_->connected()) << readFile((dir_ / "app.log").string());
  }

  json::object Icon() { return firstIcon(ctl_->State()); }
  std::string ToolTip() {
    auto icon = Icon();
    return icon.contains("tool_tip") ? std::string(icon.at("tool_tip").as_string()) : "";
  }
  bool ToolTipIs(std::string_view want) {
    return eventually([&] { return ToolTip() == want; });
  }
  bool Requested(std::string_view method, std::string_view target) {
    for (const auto& r : sim_->daemon().Requests()) {
      if (r.method == method && r.target.starts_with(target)) return true;
    }
    return false;
  }
  // Opens the menu and gives its top level; the menu stays open.
  json::array OpenMenu() {
    auto r = ctl_->Do("open-menu");
    EXPECT_TRUE(r.at("ok").as_bool()) << json::serialize(r);
    if (!r.contains("open") || !r.at("open").as_bool()) return {};
    return Icon().at("menu").as_array();
  }
  void GoRunning() {
    sim_->daemon().InjectNotify(json::parse(kRunningNotify).as_object());
    ASSERT_TRUE(ToolTipIs("Orvane: Connected. Right click for options.")) << ToolTip();
  }
  std::string AppLog() { return readFile((dir_ / "app.log").string()); }

  testing::TestEndpoint ep_{"e2e"};
  std::filesystem::path dir_;
  std::unique_ptr<sim::Simulator> sim_;
  std::unique_ptr<childProcess> app_;
  std::unique_ptr<controlClient> ctl_;
};

TEST_F(TrayE2ETest, LoginFlowFromNeedsLoginToRunning) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in.")) << AppLog();
  auto balloon = Icon().at("balloon").as_object();
  EXPECT_EQ(balloon.at("title").as_string(), "Orvane Authentication Needed");
  EXPECT_EQ(balloon.at("text").as_string(), "Click the Orvane icon to log in.");
  EXPECT_EQ(Icon().at("icon_id").as_int64(), 10) << "down (theme unknown)";

  ASSERT_TRUE(ctl_->Do("click-balloon").at("ok").as_bool());
  EXPECT_TRUE(eventually([&] { return Requested("POST", "/localapi/v0/login-interactive"); }));
  EXPECT_TRUE(eventually([&] { return readFile((dir_ / "shell.log").string()) == std::string(kLoginURL) + "\n"; }))
      << readFile((dir_ / "shell.log").string());

  GoRunning();
  EXPECT_EQ(Icon().at("icon_id").as_int64(), 8) << "up (theme unknown)";
  json::array menu = OpenMenu();
  EXPECT_EQ(visibleTexts(menu),
            (std::vector<std::string>{"Connected", "&Disconnect", "&Log in...", "This device: desk (100.64.0.1)",
                                      "Network devices", "Exit node", "Preferences", "&About...", "E&xit"}));
  ASSERT_TRUE(ctl_->Do("choose This device: desk (100.64.0.1)").at("ok").as_bool());
  EXPECT_TRUE(eventually([&] { return ctl_->State().at("clipboard") == "100.64.0.1"; }));
}

TEST_F(TrayE2ETest, DisconnectAndPreferencesRoundTripThroughTheDaemon) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  GoRunning();
  OpenMenu();
  ASSERT_TRUE(ctl_->Do("choose &Disconnect").at("ok").as_bool());
  EXPECT_TRUE(eventually([&] {
    for (const auto& r : sim_->daemon().Requests()) {
      if (r.method == "PATCH" && r.raw.find("\"WantRunning\":false") != std::string::npos &&
          r.raw.find("\"WantRunningSet\":true") != std::string::npos) {
        return true;
      }
    }
    return false;
  }));
  ASSERT_TRUE(ToolTipIs("Orvane: Disconnected. Click to connect."));
  json::array menu = OpenMenu();
  const json::object* connect = itemByText(menu, "&Connect");
  ASSERT_NE(connect, nullptr);
  EXPECT_TRUE(connect->at("visible").as_bool());
  EXPECT_TRUE(connect->at("enabled").as_bool());
  EXPECT_FALSE(itemByText(menu, "&Disconnect")->at("visible").as_bool());
  ASSERT_TRUE(ctl_->Do("close-menu").at("ok").as_bool());

  // Each preference check item: the click reaches the daemon, the change
  // comes back on the stream and shows at the next opening.
  const std::pair<const char*, const char*> checks[] = {
      {"Allow &incoming connections", "ShieldsUp"},
      {"Use Orvane &DNS settings", "CorpDNS"},
      {"Use Orvane &subnets", "RouteAll"},
  };
  for (auto [text, field] : checks) {
    SCOPED_TRACE(text);
    const bool before = sim_->daemon().Prefs().at(field).as_bool();
    menu = OpenMenu();
    const json::object* prefsMenu = itemByText(menu, "Preferences");
    ASSERT_NE(prefsMenu, nullptr);
    const bool shownBefore = itemByText(prefsMenu->at("submenu").as_array(), text)->at("checked").as_bool();
    ASSERT_TRUE(ctl_->Do(std::string("choose Preferences/") + text).at("ok").as_bool());
    ASSERT_TRUE(eventually([&] { return sim_->daemon().Prefs().at(field).as_bool() != before; }));
    ASSERT_TRUE(eventually([&] {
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
  auto lastPatch = [&] {
    std::string body;
    for (const auto& r : sim_->daemon().Requests()) {
      if (r.method == "PATCH") body = r.raw;
    }
    return body;
  };
  // No: the check mark reverts and the edit says false.
  OpenMenu();
  ASSERT_TRUE(ctl_->Do("answer-msgbox no").at("ok").as_bool());
  ASSERT_TRUE(ctl_->Do("choose Preferences/Run unattended").at("ok").as_bool());
  ASSERT_TRUE(eventually([&] { return lastPatch().find("\"ForceDaemonSet\":true") != std::string::npos; }));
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
  EXPECT_TRUE(eventually([&] {
    auto prefs = sim_->daemon().Prefs();
    return prefs.contains("ForceDaemon") && prefs.at("ForceDaemon").as_bool();
  })) << lastPatch();
  EXPECT_NE(AppLog().find("unattended mode confirmed"), std::string::npos);
}

TEST_F(TrayE2ETest, CtrlShowsTheDebugRows) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  GoRunning();
  ASSERT_TRUE(ctl_->Do("key 17 down").at("ok").as_bool());
  json::array m = OpenMenu();
  (void)ctl_->Do("close-menu");
  ASSERT_TRUE(ctl_->Do("key 17 up").at("ok").as_bool());
  auto texts = visibleTexts(m);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Debug"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Key expiration: Never"), texts.end());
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
  ASSERT_TRUE(eventually([&] { return sim_->daemon().OpenWatchMasks() == std::vector<uint64_t>{15}; }));
  sim_->Stop();
  sim_.reset();
  ASSERT_TRUE(eventually([&] { return AppLog().find("ui: service state: Running") != std::string::npos; }))
      << AppLog();
  // The menu gives way to the explanation while the daemon is away: the
  // request blocks in the box, which a second connection reads and answers.
  json::object opened;
  std::thread asker([&] { opened = ctl_->Do("open-menu"); });
  controlClient other((dir_ / "control.sock").string());
  json::object box;
  EXPECT_TRUE(eventually([&] {
    auto boxes = other.State().at("msgboxes").as_array();
    if (boxes.empty()) return false;
    box = boxes[0].as_object();
    return true;
  }));
  (void)other.Do("answer-msgbox ok");
  asker.join();
  EXPECT_FALSE(opened.at("open").as_bool()) << json::serialize(opened);
  EXPECT_EQ(box.at("title").as_string(), "Orvane Error");
  EXPECT_TRUE(std::string(box.at("text").as_string()).starts_with("Failed to connect to Orvane service.\r\n\r\nVersion "))
      << json::serialize(box);
  EXPECT_EQ(ToolTip(), "Orvane: Windows service not running.");

  StartSim(kNeedsLogin);
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in.")) << AppLog();
  EXPECT_TRUE(OpenMenu().size() > 0) << "the menu opens again";
  EXPECT_NE(AppLog().find("disconnected after"), std::string::npos);
}

TEST_F(TrayE2ETest, BackendErrorBoxThenTheProcessEnds) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  sim_->daemon().InjectNotify(json::object{{"ErrMessage", "simulated backend fault"}});
  ASSERT_TRUE(eventually([&] { return !ctl_->State().at("msgboxes").as_array().empty(); }));
  auto box = ctl_->State().at("msgboxes").as_array()[0].as_object();
  EXPECT_EQ(box.at("text").as_string(), "Orvane backend error:\r\nsimulated backend fault");
  EXPECT_TRUE(app_->Running()) << "the process waits for the box";
  (void)ctl_->Do("answer-msgbox ok");
  EXPECT_EQ(app_->Wait(20s), 1);
  EXPECT_NE(AppLog().find("backend error: simulated backend fault"), std::string::npos);
}

TEST_F(TrayE2ETest, SecondInstanceExitsAtOnce) {
  StartApp();
  ASSERT_TRUE(ToolTipIs("Orvane: Please log in."));
  auto env = Env();
  env["ORVANE_HEADLESS_CONTROL"] = (dir_ / "control2.sock").string();
  childProcess second(ORVANE_IPN_PATH, {}, env, (dir_ / "second.log").string());
  EXPECT_EQ(second.Wait(30s), 0);
  std::string log = readFile((dir_ / "second.log").string());
  EXPECT_NE(log.find("ui: Cannot create mutex Local\\OrvaneUIMutex; UI already running."), std::string::npos) << log;
  EXPECT_TRUE(app_->Running());
}

TEST_F(TrayE2ETest, CommandLineRefusals) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"/server"}, "the orvane-ipn.exe binary is no longer the server; use orvaned.exe"},
      {{"/push", "a", "b"}, "Usage: "},
      {{"/client", "x"}, "Usage: "},
      {{"/INSTALL"}, "Usage: "},
  };
  for (const auto& [args, want] : cases) {
    childProcess p(ORVANE_IPN_PATH, args, Env(), (dir_ / "cli.log").string());
    EXPECT_EQ(p.Wait(30s), 1) << args[0];
    EXPECT_NE(readFile((dir_ / "cli.log").string()).find(want), std::string::npos) << args[0];
  }
}

}  // namespace
}  // namespace orvane::e2e
