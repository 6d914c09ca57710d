/*
 * Backs the main window in the headless build with an entry in the shared Desktop rather than a
 * system window. Creating one registers its owner in Desktop::main_windows. When the
 * ORVANE_HEADLESS_CONTROL variable names a path, creation also starts a control server there.
 * Destroying it stops that server, unregisters the owner and, after the last window, drops queued
 * messages. The message loop, wake-ups and Exit all go through the Desktop.
 */
#include "kivo/main_window.h"

#include <cstdlib>

#include "kivo/headless/control_server.h"
#include "kivo/headless/desktop.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {
namespace {

using headless::Desktop;

class HeadlessMainWindow final : public NativeMainWindow {
 public:
  HeadlessMainWindow(MainWindow* owner, std::string title) : owner_(owner), title_(std::move(title)) {
    Desktop::Get().main_windows.push_back(owner_);
  }
  ~HeadlessMainWindow() override {
    // Reset explicitly so the server stops before the window list changes, rather than later
    // during member destruction.
    server_.reset();
    Desktop& d = Desktop::Get();
    std::erase(d.main_windows, owner_);
    // The last window takes the messages still queued for the program with
    // it, so a later loop in this process does not run them.
    if (d.main_windows.empty()) d.DiscardMessages();
  }

  base::Error StartControl() {
    const char* path = std::getenv("ORVANE_HEADLESS_CONTROL");
    // An unset or empty variable means no control socket, which counts as success.
    if (!path || !*path) return {};
    auto server = headless::ControlServer::Start(path);
    if (!server) return server.error();
    server_ = std::move(*server);
    return {};
  }

  NativeWindow Handle() const override { return nullptr; }
  base::Error SetVisible(bool visible) override {
    visible_ = visible;
    return {};
  }
  // Posting an empty message is enough to wake the loop.
  void Wake() override { Desktop::Get().Post(nullptr); }
  int RunLoop() override {
    // The Desktop loop is given the owner's DrainPosted so calls posted to the window get run.
    return Desktop::Get().RunLoop([this] { owner_->DrainPosted(); });
  }

 private:
  MainWindow* owner_;
  std::string title_;
  bool visible_ = false;
  std::unique_ptr<headless::ControlServer> server_;
};

}  // namespace

base::Result<std::unique_ptr<NativeMainWindow>> CreateNativeMainWindow(MainWindow* owner, std::string_view title) {
  auto native = std::make_unique<HeadlessMainWindow>(owner, std::string(title));
  // A server that fails to start fails the whole creation; destroying the half-built window
  // unregisters it again.
  if (base::Error err = native->StartControl()) return base::Fail(err);
  return std::unique_ptr<NativeMainWindow>(std::move(native));
}

void Exit(int code) {
  CheckUiThread();
  Desktop::Get().Quit(code);
}

}  // namespace orvane::kivo
