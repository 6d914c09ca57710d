// The whole /push flow on the headless desktop: PushFile calls (as the
// separate processes would make them) gather into one send window, the
// window is read back and a device clicked, and the peer file API stand-in
// receives the files; cancellation, failures and an unreachable daemon.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "base/format.h"
#include "base/stdlog.h"
#include "kivo/controls.h"
#include "kivo/dialog.h"
#include "kivo/headless/desktop.h"
#include "kivo/headless/dialogs.h"
#include "kivo/list_box.h"
#include "kivo/msgbox.h"
#include "kivo/progress_bar.h"
#include "kivo/tool_bar.h"
#include "servers/peer_api.h"
#include "servers/sha256.h"
#include "simulator.h"
#include "support/poll_until.h"
#include "win/shareui/push_file.h"

namespace orvane::shareui {
namespace {

using namespace std::chrono_literals;
using kivo::headless::Desktop;
using testing::PeerApiServer;
using testing::PeerBehavior;

// Real time, except that sleeps return at once and are recorded.
class InstantClock final : public base::Clock {
 public:
  // Now and SteadyNow use the real clock, so deadlines and timestamps still move; only Sleep is
  // faked.
  base::Time Now() override { return base::RealClock().Now(); }
  std::chrono::steady_clock::time_point SteadyNow() override { return base::RealClock().SteadyNow(); }
  // Records the duration under mu, then calls on_sleep outside the lock so the hook can look at
  // dialogs without holding it. It returns true at once for every sleep, so the sleeper never
  // waits or sees an interruption.
  bool Sleep(const base::Context&, base::Duration d) override {
    {
      std::lock_guard lock(mu);
      sleeps.push_back(d);
    }
    if (on_sleep) on_sleep(d);
    return true;
  }
  // Timers are real: fn fires after the actual duration d.
  std::unique_ptr<base::Timer> AfterFunc(base::Duration d, std::function<void()> fn) override {
    return base::RealClock().AfterFunc(d, std::move(fn));
  }
  // Guards sleeps, which the test thread reads once the flow has ended.
  std::mutex mu;
  std::vector<base::Duration> sleeps;
  // Runs on the sleeping thread; set before the clock is used.
  std::function<void(base::Duration)> on_sleep;
};

// Runs `f` on the UI thread (from its modal loop) and gives its result.
template <typename F>
auto OnUi(F f) -> decltype(f()) {
  // A promise cannot be copied, so holding it in a shared_ptr lets the posted lambda be copied
  // into the desktop's queue while still setting the same promise.
  auto done = std::make_shared<std::promise<decltype(f())>>();
  auto result = done->get_future();
  Desktop::Get().Post([done, f] {
    // Chosen at compile time, because set_value on a promise<void> takes no argument.
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      done->set_value();
    } else {
      done->set_value(f());
    }
  });
  // Blocks the calling thread until the UI thread has run f and set the promise.
  return result.get();
}

// Posts `f` without waiting (a click whose handler runs a nested loop).
void PostUi(std::function<void()> f) { Desktop::Get().Post(std::move(f)); }

using testing::kWaitLimit;
using testing::PollUntil;

// What ReadSendWindow takes from a send window: its group box titles in order, its list box items
// and the tool bar holding one action per device.
struct SendView {
  kivo::Dialog* dialog = nullptr;
  std::vector<std::string> titles;
  std::vector<std::string> files;
  kivo::ToolBar* devices = nullptr;
};

// Depth-first search. Each child is checked for type T before the search descends into it when it
// is a container. Returns the first match, or nullptr if there is none.
template <typename T>
T* Find(kivo::Container& c) {
  for (const auto& child : c.children()) {
    if (auto* hit = dynamic_cast<T*>(child.get())) return hit;
    if (auto* inner = dynamic_cast<kivo::Container*>(child.get())) {
      if (T* hit = Find<T>(*inner)) return hit;
    }
  }
  return nullptr;
}

// Keeps the headless desktop's open dialogs whose title matches exactly, in the desktop's order.
std::vector<kivo::Dialog*> DialogsTitled(const std::string& title) {
  std::vector<kivo::Dialog*> out;
  for (kivo::Dialog* d : kivo::headless::Dialogs()) {
    if (d->Title() == title) out.push_back(d);
  }
  return out;
}

// Read on the UI thread.
SendView ReadSendWindow(kivo::Dialog* d) {
  SendView v;
  v.dialog = d;
  // The window layout is assumed: the root's first child must be a container holding the group
  // boxes, and at() throws if the root has no children.
  auto& row = *dynamic_cast<kivo::Container*>(d->Root().children().at(0).get());
  for (const auto& child : row.children()) {
    // Only direct children of the row give titles, so the test sees exactly the group boxes laid
    // side by side.
    if (auto* g = dynamic_cast<kivo::GroupBox*>(child.get())) v.titles.push_back(g->Title());
  }
  // The window must hold a list box somewhere under the row, because the result of Find is used
  // without a check.
  v.files = Find<kivo::ListBox>(row)->Items();
  v.devices = Find<kivo::ToolBar>(row);
  return v;
}

// Builds one FileTargets entry. `online` is pasted in raw after the host name, so it must be empty
// or start with a comma. For example, Target(2, "laptop", ...) gives node 2, named
// laptop.orvnet.example., with ComputedNameWithHost "laptop".
std::string Target(int id, const char* name, const char* online, const std::string& url) {
  return base::Sprintf(R"({"Node": {"ID": %d, "Name": "%s.orvnet.example.", "ComputedNameWithHost": "%s"%s},)"
                       R"( "PeerAPIURL": "%s"})",
                       id, name, name, online, url);
}

class PushFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto peer = PeerApiServer::Start();
    ASSERT_TRUE(peer) << peer.error().message();
    peer_ = std::move(*peer);
    // The pid and a per-process counter keep the directories of concurrent test processes, and of
    // successive tests, apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("shareui-flow-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_));
    std::filesystem::create_directories(dir_ / "sub");
    old_cwd_ = std::filesystem::current_path();
    // Relative paths handed to PushFile, such as "sub/b c.txt" and "n.txt", resolve inside dir_.
    // TearDown restores the old directory.
    std::filesystem::current_path(dir_);
    const std::string url = peer_->BaseURL();
    // Three targets: laptop is online, phone is offline and tablet has no Online field. The first
    // test shows that only laptop is enabled.
    auto scenario = sim::ParseScenario(base::Sprintf(R"({"State": 6, "FileTargets": [%s, %s, %s]})",
                                                     Target(2, "laptop", R"(, "Online": true)", url),
                                                     Target(3, "phone", R"(, "Online": false)", url),
                                                     Target(4, "tablet", "", url)));
    ASSERT_TRUE(scenario) << scenario.error().message();
    sim::SimulatorOptions so;
    // The simulator's socket lives in dir_, so it goes when the directory is removed.
    so.path = (dir_ / "orvaned.sock").string();
    so.scenario = std::move(*scenario);
    auto s = sim::Simulator::Start(std::move(so));
    ASSERT_TRUE(s) << s.error().message();
    sim_ = std::move(*s);
    // PushFile reaches the simulator through this socket and sleeps on the instant clock.
    options_.socket = sim_->path();
    options_.clock = &clock_;
    // Each line goes to stderr and into log_, and log_'s cv wakes AwaitLogged. The sink captures
    // the shared_ptr by value, so it owns its own reference to the lines.
    base::stdlog::SetOutput([log = log_](std::string_view line) {
      base::stdlog::WriteStderr(line);
      std::lock_guard lock(log->mu);
      log->lines.emplace_back(line);
      log->cv.notify_all();
    });
    // The one-second pause after the last file: how full is the bar then?
    clock_.on_sleep = [this](base::Duration d) {
      // Only the one-second pause is examined. It records 1 if the progress window's bar is at its
      // maximum and 0 if not. full_bar_ stays -1 if no such pause happens.
      if (d != base::Duration(1s)) return;
      for (kivo::Dialog* dlg : DialogsTitled("Sending files to \"laptop\"")) {
        auto* bar = Find<kivo::ProgressBar>(dlg->Root());
        full_bar_ = bar && bar->Pos() == bar->RangeMax() ? 1 : 0;
      }
    };
  }
  // The UI thread is joined first, so nothing is still logging or using dir_ when output and the
  // working directory are restored.
  void TearDown() override {
    if (ui_.joinable()) ui_.join();
    base::stdlog::SetOutput(nullptr);
    std::filesystem::current_path(old_cwd_);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during teardown.
    std::filesystem::remove_all(dir_, ec);
  }

  std::string Write(const std::string& rel, const std::string& content) {
    std::ofstream(dir_ / rel, std::ios::binary) << content;
    return testing::Sha256Hex(content);
  }

  // The first /push: it builds the window and runs it on its own thread.
  void StartOwner(const std::string& path) {
    // This PushFile owns the window and returns only when the window is done, so tests join ui_ to
    // wait for the whole send.
    ui_ = std::thread([this, path] { PushFile(path, options_, clock_); });
    // Later PushFile calls need the window to exist, so this waits until exactly one send window
    // is open.
    ASSERT_TRUE(PollUntil(kWaitLimit, "one send window",
                          [] { return OnUi([] { return DialogsTitled("Send with Orvane").size() == 1; }); }));
  }

  // Returns the first open box without answering it; the caller answers with Desktop::Answer. If
  // none appears in time, the expectation fails and an empty box is returned.
  kivo::headless::PendingMsgBox WaitForBox() {
    kivo::headless::PendingMsgBox box;
    EXPECT_TRUE(PollUntil(kWaitLimit, "a message box", [&] {
      auto open = Desktop::Get().OpenMsgBoxes();
      if (open.empty()) return false;
      box = open.front();
      return true;
    }));
    return box;
  }

  // Waits until a line holding `text` has been logged `times` times. The
  // simulated processes share this process's memory but not a thread: what
  // one built before logging is safe to read on another thread after this.
  bool AwaitLogged(std::string_view text, int times) {
    // The predicate counts matching lines again on each notify. wait_for gives false if the count
    // is still short after 30 seconds.
    std::unique_lock lock(log_->mu);
    return log_->cv.wait_for(lock, 30s, [&] {
      return std::ranges::count_if(log_->lines, [&](const std::string& l) {
               return l.find(text) != std::string::npos;
             }) >= times;
    });
  }

  struct LogLines {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> lines;
  };
  std::shared_ptr<LogLines> log_ = std::make_shared<LogLines>();
  // Shared by all tests in the process, so each SetUp gets a new number.
  static inline int counter_ = 0;
  std::unique_ptr<PeerApiServer> peer_;
  std::unique_ptr<sim::Simulator> sim_;
  std::filesystem::path dir_, old_cwd_;
  InstantClock clock_;
  // Atomic because the clock hook writes it on the sleeping thread while the test thread reads it.
  std::atomic<int> full_bar_{-1};  // -1: no pause seen
  AppOptions options_;
  std::thread ui_;
};

TEST_F(PushFlowTest, LaterPushesJoinTheWindowAndEveryListedFileIsSent) {
  const std::string a_sha = Write("a.txt", "alpha");
  const std::string b_sha = Write("sub/b c.txt", std::string(200000, 'b'));
  StartOwner((dir_ / "a.txt").string());
  // The same file again, and a relative path handed over as given.
  PushFile((dir_ / "a.txt").string(), options_, clock_);
  PushFile("sub/b c.txt", options_, clock_);

  SendView v = OnUi([] { return ReadSendWindow(DialogsTitled("Send with Orvane").at(0)); });
  // The count includes the duplicate: 3 files.
  EXPECT_EQ(v.titles, (std::vector<std::string>{"Ready to send 3 files", "My devices"}));
  EXPECT_EQ(v.files, (std::vector<std::string>{"a.txt", "a.txt", "b c.txt"}));
  ASSERT_EQ(OnUi([&] { return v.devices->ActionCount(); }), 3u);
  EXPECT_EQ(OnUi([&] {
              std::vector<std::pair<std::string, bool>> d;
              for (size_t i = 0; i < v.devices->ActionCount(); ++i) {
                d.emplace_back(v.devices->ActionAt(i).text, v.devices->ActionAt(i).enabled);
              }
              return d;
            }),
            (std::vector<std::pair<std::string, bool>>{{"laptop", true}, {"phone", false}, {"tablet", false}}));
  // Disabled devices ignore clicks.
  OnUi([&] { v.devices->Click(1); });
  // Posted without waiting, because clicking an enabled device runs the progress window's nested
  // loop until sending ends.
  PostUi([&] { v.devices->Click(0); });
  // The owner's PushFile returns after the send and the one-second pause, when the window closes.
  ui_.join();
  EXPECT_EQ(full_bar_.load(), 1) << "the bar is full during the pause before the window closes";

  // Every listed file arrives, the duplicate too. The name is percent-escaped as a single segment,
  // so "b c.txt" becomes b%20c.txt.
  auto uploads = peer_->WaitForUploads(3, 10s);
  ASSERT_EQ(uploads.size(), 3u);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& u : uploads) got.emplace_back(u.target, u.sha256);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"/v0/put/a.txt", a_sha}, {"/v0/put/a.txt", a_sha}, {"/v0/put/b%20c.txt", b_sha}}));
  // The sleeps vector is guarded by the clock's mutex.
  std::lock_guard lock(clock_.mu);
  EXPECT_NE(std::ranges::find(clock_.sleeps, base::Duration(1s)), clock_.sleeps.end());
}

TEST_F(PushFlowTest, ClosingTheProgressWindowCancelsAndClosesTheSendWindow) {
  Write("big.bin", std::string(16 << 20, 'x'));
  peer_->SetBehavior({PeerBehavior::Kind::kStall, 1 << 20});
  StartOwner("big.bin");
  PostUi([] { ReadSendWindow(DialogsTitled("Send with Orvane").at(0)).devices->Click(0); });
  ASSERT_TRUE(peer_->WaitForStall(30s));
  EXPECT_TRUE(OnUi([] {
    auto send = DialogsTitled("Send with Orvane");
    auto progress = DialogsTitled("Sending files to \"laptop\"");
    // While the progress window shows, the send window is hidden. RequestClose on the progress
    // window acts as the user's cancel.
    if (progress.size() != 1 || send.size() != 1 || send[0]->Visible()) return false;
    progress[0]->RequestClose();
    return true;
  }));
  auto box = WaitForBox();
  EXPECT_EQ(box.title, "Orvane");
  EXPECT_EQ(box.text, "You canceled the file transfer.");
  EXPECT_EQ(box.style, 0x2010u);
  // Answering the box lets the owner's PushFile return, so ui_ can be joined.
  Desktop::Get().Answer(kivo::kButtonOK);
  ui_.join();
  peer_->Release();
  auto uploads = peer_->WaitForUploads(1, 10s);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_FALSE(uploads[0].complete);
  // The UI thread is done: read directly.
  EXPECT_TRUE(kivo::headless::Dialogs().empty());
}

TEST_F(PushFlowTest, AFailureShowsTheWindowAgainAndTheNextPushOpensAnother) {
  Write("n.txt", "note");
  // A 403 with a body. The box shows the fixed prefix, then \r\n, then the status line and the
  // body joined by \n.
  peer_->SetBehavior({PeerBehavior::Kind::kFail, 0, 403, "quota exceeded"});
  StartOwner("n.txt");
  PostUi([] { ReadSendWindow(DialogsTitled("Send with Orvane").at(0)).devices->Click(0); });
  auto box = WaitForBox();
  EXPECT_EQ(box.text, "An error was encountered transferring the file:\r\n403 Forbidden\nquota exceeded");
  Desktop::Get().Answer(kivo::kButtonOK);
  // After OK, the send window shows again with its one file, ready for another device click.
  ASSERT_TRUE(PollUntil(kWaitLimit, "the send window back with its file", [] {
    return OnUi([] {
      auto send = DialogsTitled("Send with Orvane");
      return send.size() == 1 && send[0]->Visible() && ReadSendWindow(send[0]).files.size() == 1;
    });
  }));

  // A second push, on its own thread, as a separate process would make it.
  std::thread second([this] { PushFile("n.txt", options_, clock_); });
  // The second process builds its window on its own thread and hands its
  // file to it; only then may the windows be read from the first one's.
  ASSERT_TRUE(AwaitLogged("SendMessage returned 1234", 2));
  ASSERT_TRUE(PollUntil(kWaitLimit, "a second send window",
                        [] { return OnUi([] { return DialogsTitled("Send with Orvane").size() == 2; }); }));
  EXPECT_TRUE(PollUntil(kWaitLimit, "the second window ready to send 1 file", [] {
    return OnUi([] { return ReadSendWindow(DialogsTitled("Send with Orvane").at(1)).titles.at(0) == "Ready to send 1 file"; });
  }));
  // The second process may not be in its loop yet: close as another thread
  // would, which holds until the loop starts.
  for (kivo::Dialog* d : OnUi([] { return DialogsTitled("Send with Orvane"); })) d->CloseFromAnyThread(0);
  second.join();
}

TEST_F(PushFlowTest, NoFilesListedSendsNothingFillsTheBarAndCloses) {
  // Builds the app straight from a fresh ShareMutex without any PushFile, so the window lists no
  // files. A failed ASSERT inside this lambda ends only the lambda.
  ui_ = std::thread([this] {
    auto mutex = ShareMutex::Create();
    ASSERT_TRUE(mutex);
    auto app = runApp(std::move(*mutex), options_);
    ASSERT_TRUE(app) << app.error().message();
    (*app)->dialog().Run();
  });
  ASSERT_TRUE(PollUntil(kWaitLimit, "one send window",
                        [] { return OnUi([] { return DialogsTitled("Send with Orvane").size() == 1; }); }));
  EXPECT_EQ(OnUi([] { return ReadSendWindow(DialogsTitled("Send with Orvane").at(0)).titles.at(0); }),
            "No files to send");
  // Even with nothing listed, clicking laptop runs the progress path: nothing is uploaded, the bar
  // fills, the clock sleeps for one second and the window closes.
  PostUi([] { ReadSendWindow(DialogsTitled("Send with Orvane").at(0)).devices->Click(0); });
  ui_.join();
  EXPECT_TRUE(peer_->Uploads().empty());
  std::lock_guard lock(clock_.mu);
  // Exactly one sleep was taken: the one-second pause.
  EXPECT_EQ(clock_.sleeps, std::vector<base::Duration>{base::Duration(1s)});
}

TEST_F(PushFlowTest, AnUnreachableDaemonIsReportedAndNoWindowOpens) {
  // A socket path that nothing listens on.
  options_.socket = (dir_ / "nobody.sock").string();
  ui_ = std::thread([this] { PushFile("x.txt", options_, clock_); });
  auto box = WaitForBox();
  EXPECT_EQ(box.title, "Orvane");
  // The text begins with the name of the daemon call that failed.
  EXPECT_TRUE(box.text.starts_with("FileTargets: ")) << box.text;
  Desktop::Get().Answer(kivo::kButtonOK);
  ui_.join();
  // Nothing was opened, so no dialog remains.
  EXPECT_TRUE(kivo::headless::Dialogs().empty());
}

}  // namespace
}  // namespace orvane::shareui
