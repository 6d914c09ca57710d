#include "win/gui/run_ui.h"

#include <thread>

#include "base/stdlog.h"
#include "win/gui/single_instance.h"
#include "win/ui/app.h"
#include "win/ui/error_box.h"
#include "win/ui/service/service.h"

namespace orvane::gui {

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
  // The start request runs beside the UI; nothing depends on its outcome
  // (the watch loop keeps retrying on its own). Joined once the UI has ended.
  std::jthread serviceStart([logf] {
    if (base::Error err = ui::StartService()) {
      base::Log(logf, "Failed to explicitly start orvaned: %v", err);
    } else {
      base::Log(logf, "orvaned start request succeeded");
    }
  });

  auto created = ui::newApp(logID, logf);
  if (!created) {
    ui::errorMsgBox(nullptr, "Unable to start Orvane client:\r\n%v", created.error());
    base::Log(logf, "Unable to create app: %v", created.error());
    return;
  }
  std::unique_ptr<ui::app> a = std::move(*created);
  struct disposer {
    ui::app& a;
    ~disposer() {
      a.Dispose();
      a.Logf("app exiting");
    }
  } atExit{*a};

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
