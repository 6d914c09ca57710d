#include <chrono>
#include <thread>

#include "kivo/headless/desktop.h"
#include "kivo/headless/text_input.h"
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

void TypeInto(EditBox& box, std::string_view text) { headless::TypeInto(box.native_edit(), text); }
void Backspace(EditBox& box) { headless::Backspace(box.native_edit()); }
void KeyDown(EditBox& box, const KeyEvent& key) { headless::KeyDown(box.native_edit(), key); }
void KeyDown(ListView& list, const KeyEvent& key) { headless::KeyDown(list.native_list(), key); }
// The headless list has no mouse; the backend's report is the whole click.
void DoubleClickRow(ListView& list, int row) { list.DoubleClick(row); }

}  // namespace orvane::kivo::testing
