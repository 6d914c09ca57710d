// What the contract tests need from the desktop around the toolkit, per
// backend: the shell's tray and message boxes seen from outside.
#pragma once

#include <cstdint>
#include <string>

#include "kivo/notify_icon.h"

namespace orvane::kivo::testing {

// Whether the shell holds the icon now.
bool InTray(NotifyIcon& icon);
// The shell loses every icon and broadcasts TaskbarCreated to the calling
// thread's windows (UI thread).
void SimulateShellRestart(NotifyIcon& icon);
// Waits (helper thread) for a message box titled `title`, gives its text,
// and presses `button`.
std::string AnswerMsgBox(const std::string& title, int button);

}  // namespace orvane::kivo::testing
