#include <chrono>
#include <thread>

#include "kivo/headless/desktop.h"
#include "test_shell.h"
#include "support/poll_until.h"

namespace orvane::kivo::testing {

using headless::Desktop;

bool InTray(NotifyIcon& icon) {
  auto it = Desktop::Get().tray.find(&icon);
  return it != Desktop::Get().tray.end() && it->second.in_tray;
}

void SimulateShellRestart(NotifyIcon& icon) {
  for (auto& [owner, rec] : Desktop::Get().tray) rec.in_tray = false;
  icon.HandleTaskbarCreated();
}

std::string AnswerMsgBox(const std::string& title, int button) {
  // The box appears on another thread; there is no event to wait on.
  std::string answered = "<no box>";
  (void)orvane::testing::PollUntil(orvane::testing::kWaitLimit, "the message box " + title, [&] {
    for (const auto& box : Desktop::Get().OpenMsgBoxes()) {
      if (box.title == title) {
        Desktop::Get().Answer(button);
        answered = box.text;
        return true;
      }
    }
    return false;
  });
  return answered;
}

}  // namespace orvane::kivo::testing
