// The headless automation socket, driven as the application's end-to-end
// tests drive it: a client on another thread, the UI loop on this one.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kivo/headless/desktop.h"
#include "kivo/main_window.h"
#include "kivo/msgbox.h"
#include "kivo/notify_icon.h"

namespace orvane::kivo {
namespace {

namespace json = boost::json;

// One connection to the control socket: a command line out, a JSON line back.
class Client {
 public:
  // The socket is opened in the initializer. strncpy copies at most sizeof sun_path - 1 bytes, so
  // a long path is cut, and the zeroed address still ends it with a zero.
  explicit Client(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // connected_ is true only when both socket and connect succeeded.
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return connected_; }

  // The reply line; empty when the server closed the connection.
  std::string Raw(const std::string& command) {
    std::string line = command + "\n";
    // A short or failed write is treated like a closed connection.
    if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    std::string reply;
    char c;
    // Reads one byte at a time so nothing past the newline is consumed; the next reply stays in
    // the socket for the next call.
    while (::read(fd_, &c, 1) == 1) {
      if (c == '\n') return reply;
      reply += c;
    }
    // End of stream or a read error before a newline discards the partial line.
    return "";
  }
  json::object Send(const std::string& command) {
    std::string reply = Raw(command);
    // An empty reply becomes {"closed": true} so tests can look it up with at(). A line that is
    // not a JSON object makes parse or as_object throw.
    if (reply.empty()) return json::object{{"closed", true}};
    return json::parse(reply).as_object();
  }

 private:
  int fd_;
  bool connected_ = false;
};

// A small tray like the application's: icon, tool tip, a menu with a
// submenu, check marks, a radio run and separators. Handlers record what
// they saw, and on which thread.
class ControlSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the array then names the new directory.
    char dir_template[] = "/tmp/kivo-control-XXXXXX";
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    path_ = dir_ + "/control.sock";
    ::setenv("ORVANE_HEADLESS_CONTROL", path_.c_str(), 1);
    // The window is made between setenv and unsetenv, so the control path is set only while this
    // window is created.
    auto mw = NewMainWindow("kivo control");
    ::unsetenv("ORVANE_HEADLESS_CONTROL");  // only this window listens
    ASSERT_TRUE(mw.has_value()) << mw.error().message();
    mw_ = *mw;
    // This GUID is the one the state test expects to read back.
    auto ni = NewNotifyIconWithGUID(*ParseGuid("{FBED1924-0F0E-4AE6-87D3-246DCD41EEE1}"));
    ASSERT_TRUE(ni.has_value()) << ni.error().message();
    ni_ = std::move(*ni);
    // These setters return a base::Error that is false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(ni_->SetIcon(*Icon::FromResource(4)));
    ASSERT_FALSE(ni_->SetToolTip("Orvane: Disconnected. Click to connect."));
    ASSERT_FALSE(ni_->SetVisible(true));

    // The top menu is built in this order: Connect, hidden Disconnect, separator, Preferences
    // submenu, separator, disabled About, trailing separator. The tests address items by text or
    // by #index in this tree, counting hidden items and separators.
    ActionList& root = ni_->ContextMenu().Actions();
    connect_ = Add(root, "&Connect");
    ASSERT_FALSE(Add(root, "&Disconnect")->SetVisible(false));
    ASSERT_FALSE(root.Add(NewSeparatorAction()));
    auto prefs = NewMenu();
    ASSERT_TRUE(prefs.has_value());
    ActionPtr prefs_item = NewMenuAction(*prefs);
    ASSERT_FALSE(prefs_item->SetText("&Preferences"));
    ASSERT_FALSE(root.Add(prefs_item));
    incoming_ = Add((*prefs)->Actions(), "Allow &incoming connections");
    ASSERT_FALSE(incoming_->SetCheckable(true));
    ASSERT_FALSE(incoming_->SetChecked(true));
    ASSERT_FALSE(incoming_->SetToolTip("100.64.0.1"));
    ASSERT_FALSE((*prefs)->Actions().Add(NewSeparatorAction()));
    for (const char* name : {"&None", "alpha"}) {
      ActionPtr a = Add((*prefs)->Actions(), name);
      ASSERT_FALSE(a->SetCheckable(true));
      // Both items are checkable and exclusive, forming one radio run; None starts checked.
      ASSERT_FALSE(a->SetExclusive(true));
      radio_.push_back(a);
    }
    ASSERT_FALSE(radio_[0]->SetChecked(true));
    ASSERT_FALSE(root.Add(NewSeparatorAction()));
    ASSERT_FALSE(Add(root, "About")->SetEnabled(false));
    ASSERT_FALSE(root.Add(NewSeparatorAction()));  // trailing: hidden by the rule

    // Records the checked flag as the handler sees it. on_ui_ only ever goes from true to false,
    // so a single run off the fixture's thread is enough to fail the test.
    incoming_->Triggered().Attach([this] {
      seen_.push_back(std::string("incoming handler saw checked=") + (incoming_->Checked() ? "true" : "false"));
      on_ui_ = on_ui_ && std::this_thread::get_id() == ui_;
      (void)ni_->SetToolTip("Orvane: incoming changed");
    });
  }

  void TearDown() override {
    // The icon and the window are destroyed before the socket's directory is removed.
    ni_.reset();
    mw_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Failures here are EXPECTs because gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  ActionPtr Add(ActionList& list, const char* text) {
    ActionPtr a = NewAction();
    EXPECT_FALSE(a->SetText(text));
    EXPECT_FALSE(list.Add(a));
    return a;
  }

  // Runs the UI loop here while `script` talks to the socket on a client
  // thread; gives the loop's exit code. The script must end the loop.
  int Drive(std::function<void(Client&)> script) {
    // The client is a jthread, so it is joined when Drive returns, which is after Run ends. A
    // script that does not end the loop leaves Run, and so the test, waiting.
    std::jthread client([&] {
      Client c(path_);
      EXPECT_TRUE(c.connected()) << "cannot connect to " << path_;
      if (c.connected()) script(c);
    });
    return mw_->Run();
  }

  // Sends a fresh state command each call; at() throws if the reply has no icons, as with the
  // closed marker from Send.
  json::object Icon0(Client& c) { return c.Send("state").at("icons").at(0).as_object(); }

  std::string dir_, path_;
  MainWindowPtr mw_;
  std::unique_ptr<NotifyIcon> ni_;
  ActionPtr connect_, incoming_;
  std::vector<ActionPtr> radio_;
  std::vector<std::string> seen_;
  // Captured as the fixture is built, on the thread that then runs the test body and the UI loop.
  const std::thread::id ui_ = std::this_thread::get_id();
  bool on_ui_ = true;
};

// The bare success reply; it is compared whole, so a reply with extra fields does not equal it.
const json::object kOk{{"ok", true}};

TEST_F(ControlSocketTest, StateDescribesTheTrayAndTheWholeMenuTree) {
  json::object state;
  Drive([&](Client& c) {
    state = c.Send("state");
    c.Send("exit");
  });
  const json::object& icon = state.at("icons").at(0).as_object();
  EXPECT_EQ(icon.at("guid"), "{FBED1924-0F0E-4AE6-87D3-246DCD41EEE1}");
  EXPECT_EQ(icon.at("icon_id"), 4);
  EXPECT_EQ(icon.at("icon"), "resource 4");
  EXPECT_EQ(icon.at("tool_tip"), "Orvane: Disconnected. Click to connect.");
  EXPECT_EQ(icon.at("visible"), true);
  EXPECT_EQ(icon.at("in_tray"), true);
  EXPECT_EQ(icon.at("menu_open"), false);

  // Each item as text:visible:enabled:checked:mark:exclusive (separators
  // as "-:visible"), submenus in brackets.
  std::function<std::string(const json::array&)> shape = [&](const json::array& items) {
    std::string out;
    for (const json::value& v : items) {
      const json::object& o = v.as_object();
      // Each flag prints as 1 or 0; at() throws on a missing key, which fails the test.
      auto flag = [&](const char* k) { return o.at(k).as_bool() ? "1" : "0"; };
      if (!out.empty()) out += " ";
      // A separator prints only its visibility.
      if (o.at("separator").as_bool()) {
        out += std::string("-:") + flag("visible");
        continue;
      }
      out += std::string(o.at("text").as_string()) + ":" + flag("visible") + flag("enabled") + flag("checked") +
             flag("mark") + flag("exclusive");
      // Recurses into submenus so the whole tree compares as one string.
      if (o.contains("submenu")) out += "[" + shape(o.at("submenu").as_array()) + "]";
    }
    return out;
  };
  // Reading the codes: &None:11111 is visible, enabled, checked, marked and exclusive; alpha:11001
  // is exclusive but unchecked; the final -:0 is the trailing separator, shown as not visible.
  EXPECT_EQ(shape(icon.at("menu").as_array()),
            "&Connect:11000 &Disconnect:01000 -:1 "
            "&Preferences:11000[Allow &incoming connections:11110 -:1 &None:11111 alpha:11001] "
            "-:1 About:10000 -:0");
  // Index 3 counts Connect, the hidden Disconnect and the separator before Preferences.
  const json::object& incoming = icon.at("menu").at(3).at("submenu").at(0).as_object();
  EXPECT_EQ(incoming.at("tool_tip"), "100.64.0.1");
  EXPECT_EQ(incoming.at("checkable"), true);
  EXPECT_EQ(incoming.at("id"), incoming_->id());
  EXPECT_TRUE(state.at("msgboxes").as_array().empty());
}

TEST_F(ControlSocketTest, ChooseFlipsTheCheckThenRunsTheHandlerOnTheUiThread) {
  std::vector<json::object> replies;
  json::object open_state, after;
  Drive([&](Client& c) {
    // open-menu with coordinates answers open: true as well as ok.
    replies.push_back(c.Send("open-menu 100 200"));
    open_state = Icon0(c);
    // The item is chosen by its text without the ampersand, with a slash between menu levels.
    replies.push_back(c.Send("choose Preferences/Allow incoming connections"));
    after = Icon0(c);
    // By index: the radio run's "alpha" takes the mark from "None".
    replies.push_back(c.Send("open-menu"));
    // #3/#3 is Preferences in the top menu, then alpha in the submenu (incoming 0, separator 1,
    // None 2, alpha 3).
    replies.push_back(c.Send("choose #3/#3"));
    c.Send("exit");
  });
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0], (json::object{{"ok", true}, {"open", true}}));
  EXPECT_EQ(open_state.at("menu_open"), true);
  EXPECT_EQ(replies[1], kOk);
  // The handler saw false: the check had already flipped from true before it ran.
  EXPECT_EQ(seen_, std::vector<std::string>{"incoming handler saw checked=false"});
  EXPECT_TRUE(on_ui_);
  EXPECT_EQ(after.at("menu_open"), false);
  EXPECT_EQ(after.at("tool_tip"), "Orvane: incoming changed") << "the handler ran before the next command";
  EXPECT_EQ(after.at("menu").at(3).at("submenu").at(0).at("checked"), false);
  EXPECT_EQ(replies[3], kOk);
  EXPECT_TRUE(radio_[1]->Checked());
  EXPECT_FALSE(radio_[0]->ShowsCheckMark());
  // Choosing alpha takes the shown mark from None, but None's own Checked flag stays set.
  EXPECT_TRUE(radio_[0]->Checked()) << "the sibling keeps its own flag";
}

TEST_F(ControlSocketTest, ChooseRefusesWhatAUserCannotClick) {
  struct Case {
    const char* path;
    const char* error;
  } cases[] = {
      {"Disconnect", "\"&Disconnect\" is hidden"},
      {"About", "\"About\" is disabled"},
      {"#2", "a separator cannot be chosen"},
      {"Preferences", "\"&Preferences\" opens a submenu"},
      {"Nothing", "no item \"Nothing\""},
      {"#9", "no item at \"#9\""},
      {"Connect/x", "\"&Connect\" has no submenu"},
  };
  std::vector<json::object> replies;
  json::object closed_choose, still_open;
  int connects = 0;
  connect_->Triggered().Attach([&] { ++connects; });
  Drive([&](Client& c) {
    // Sent before open-menu, so this choose meets a closed menu.
    closed_choose = c.Send("choose Connect");
    c.Send("open-menu");
    // #2 is the first separator; #9 lies past the seven top-level items.
    for (const Case& k : cases) replies.push_back(c.Send(std::string("choose ") + k.path));
    still_open = Icon0(c);
    c.Send("close-menu");
    c.Send("exit");
  });
  EXPECT_EQ(closed_choose.at("error"), "the menu is not open");
  ASSERT_EQ(replies.size(), std::size(cases));
  for (size_t i = 0; i < replies.size(); ++i) {
    EXPECT_EQ(replies[i].at("ok"), false) << cases[i].path;
    EXPECT_EQ(replies[i].at("error"), cases[i].error) << cases[i].path;
  }
  EXPECT_EQ(still_open.at("menu_open"), true) << "a refused choice leaves the menu open";
  EXPECT_EQ(connects, 0) << "close-menu chooses nothing";
}

TEST_F(ControlSocketTest, MouseBalloonAndMessageBoxReachTheApplication) {
  ni_->MouseDown().Attach([&](int x, int y, int b) {
    seen_.push_back("down " + std::to_string(x) + "," + std::to_string(y) + " button " + std::to_string(b));
  });
  ni_->MouseUp().Attach([&](int, int, int b) { seen_.push_back("up button " + std::to_string(b)); });
  ni_->MessageClicked().Attach([&] { seen_.push_back("balloon clicked"); });
  // A handler that asks the user, as the application's confirmations do.
  connect_->Triggered().Attach([&] {
    int answer = MsgBox(mw_.get(), "Orvane", "Connect now?", kMsgBoxYesNo);
    seen_.push_back("answer " + std::to_string(answer));
    (void)ni_->SetToolTip("answered " + std::to_string(answer));
  });
  ASSERT_FALSE(ni_->showMessage("Login needed", "Click to log in", kBalloonInfo));

  json::object with_box, balloon_before, balloon_after, second_click, after_box;
  Drive([&](Client& c) {
    // The named right button reaches the handler as 2, while mouse-up passes the number 1 through
    // as given.
    c.Send("mouse-down right 10 20");
    c.Send("mouse-up 1");
    balloon_before = Icon0(c);
    c.Send("click-balloon");
    // The first click cleared the shown balloon, so a second click finds none.
    second_click = c.Send("click-balloon");
    balloon_after = Icon0(c);
    c.Send("open-menu");
    c.Send("choose Connect");
    with_box = c.Send("state");  // runs inside the box's own loop
    // Answering yes makes MsgBox return 6, which the handler records and also puts in the tool
    // tip.
    c.Send("answer-msgbox yes");
    after_box = c.Send("state");
    c.Send("exit");
  });
  EXPECT_EQ(seen_, (std::vector<std::string>{"down 10,20 button 2", "up button 1", "balloon clicked", "answer 6"}));
  EXPECT_EQ(balloon_before.at("balloon"),
            (json::object{{"title", "Login needed"}, {"text", "Click to log in"}, {"kind", 1}, {"image", ""},
                          {"withdrawn", false}}));
  EXPECT_TRUE(balloon_after.at("balloon").is_null());
  EXPECT_EQ(balloon_after.at("balloons").as_array().size(), 1u) << "the history keeps the shown balloon";
  EXPECT_EQ(second_click.at("error"), "no balloon is shown");
  EXPECT_EQ(with_box.at("msgboxes"), (json::array{json::object{{"title", "Orvane"}, {"text", "Connect now?"},
                                                                {"style", kMsgBoxYesNo}}}));
  EXPECT_TRUE(after_box.at("msgboxes").as_array().empty());
  EXPECT_EQ(after_box.at("icons").at(0).at("tool_tip"), "answered 6") << "an answer outranks queued commands";
}

// The Closing handler picks the exit code 3 that Run returns; closings checks that the handler ran
// once.
TEST_F(ControlSocketTest, ExitAsksTheMainWindowToClose) {
  int closings = 0;
  mw_->Closing().Attach([&] {
    ++closings;
    Exit(3);
  });
  json::object reply;
  EXPECT_EQ(Drive([&](Client& c) { reply = c.Send("exit"); }), 3);
  EXPECT_EQ(reply, kOk);
  EXPECT_EQ(closings, 1);
}

// A command that reaches the queue after the loop ended would wait forever,
// and the window's teardown (which stops the server) would wait for it.
TEST_F(ControlSocketTest, TeardownReleasesACommandTheLoopWillNeverRun) {
  // A full run ends first, so the late command below arrives with no loop left to run it.
  EXPECT_EQ(Drive([](Client& c) { c.Send("exit"); }), 0);
  headless::Desktop::Get().DiscardMessages();  // wake-ups the loop left behind
  json::object late;
  std::jthread client([&] {
    Client c(path_);
    late = c.Send("state");
  });
  // Waits until the desktop reports one queued item, so the late command is pending when the
  // window is destroyed.
  headless::Desktop::Get().AwaitQueued(1);
  mw_.reset();
  // The join returns only because teardown answers the pending command with an error.
  client.join();
  EXPECT_EQ(late.at("ok"), false);
  EXPECT_EQ(late.at("error"), "kivo: the control server is stopping");
}

}  // namespace
}  // namespace orvane::kivo
