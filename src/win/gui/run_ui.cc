#include "win/gui/run_ui.h"

#include <chrono>
#include <optional>

#include "base/stdlog.h"
#include "win/gui/single_instance.h"
#include "win/ui/app.h"
#include "win/ui/error_box.h"
#include "win/ui/service/service.h"
#include "win/ui/task_group.h"

namespace orvane::gui {

namespace {

// How long Exit waits for the background tasks (the service start request
// included) before the process ends under them. Every wait at exit shares it.
constexpr auto kExitWait = std::chrono::seconds(3);

class exitDeadline {
 public:
  std::chrono::steady_clock::time_point get() {
    if (!at_) at_ = std::chrono::steady_clock::now() + kExitWait;
    return *at_;
  }

 private:
  std::optional<std::chrono::steady_clock::time_point> at_;
};

}  // namespace

base::Logf uiLogf() {
  return [](const base::LogLine& line) { base::stdlog::Print("ui: " + std::string(line.text)); };
}

void RunUI(const std::string& logID) {
  base::Logf logf = uiLogf();
  auto lock = takeInstanceLock(kUIMutexName);
  if (!lock) {
    base::Log(logf, "Cannot create mutex %v; UI already running.", kUIMutexName);
    return;
  }
  exitDeadline exitBy;
  // The start request runs beside the UI; nothing depends on its outcome
  // (the watch loop keeps retrying on its own). A service manager that is
  // slow to answer must not hold the exit: the task keeps only copies.
  ui::taskGroup serviceStart;
  serviceStart.Go([logf] {
    if (base::Error err = ui::StartService()) {
      base::Log(logf, "Failed to explicitly start orvaned: %v", err);
    } else {
      base::Log(logf, "orvaned start request succeeded");
    }
  });
  struct serviceStartWaiter {
    ui::taskGroup& task;
    exitDeadline& by;
    ~serviceStartWaiter() { (void)task.WaitUntil(by.get()); }
  } waitServiceStart{serviceStart, exitBy};

  auto created = ui::newApp(logID, logf);
  if (!created) {
    ui::errorMsgBox(nullptr, "Unable to start Orvane client:\r\n%v", created.error());
    base::Log(logf, "Unable to create app: %v", created.error());
    return;
  }
  std::unique_ptr<ui::app> a = std::move(*created);
  struct disposer {
    std::unique_ptr<ui::app>& a;
    exitDeadline& by;
    ~disposer() {
      a->Dispose();
      a->Logf("app exiting");
      // Tasks that did not end keep using the application: it is left to
      // the process's end rather than freed under them.
      if (!a->stopTasks(by.get())) (void)a.release();
    }
  } atExit{a, exitBy};

  a->loadPolicies();
  if (base::Error err = a->populateTray()) {
    ui::errorMsgBox(a->mainWindow(), "Unable to setup Orvane client:\r\n%v", err);
    base::Log(logf, "Unable to set up tray");
    return;
  }
  a->mainWindow()->Synchronize([app = a.get()] { app->uiUpdateIcon(); });
  a->Run();
  a->Logf("Run done");
}

}  // namespace orvane::gui
