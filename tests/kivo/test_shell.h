// What the contract tests need from the desktop around the toolkit, per
// backend: the shell's tray and message boxes seen from outside.
#pragma once

#include <cstdint>
#include <string>

#include <string_view>

#include "kivo/edit_box.h"
#include "kivo/key_event.h"
#include "kivo/list_view.h"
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

// The keyboard (UI thread): typing into a box one character at a time,
// Backspace, and a key going down in a control with its modifiers held.
void TypeInto(EditBox& box, std::string_view text);
void Backspace(EditBox& box);
void KeyDown(EditBox& box, const KeyEvent& key);
void KeyDown(ListView& list, const KeyEvent& key);
// A double click on `row` of the list (UI thread).
void DoubleClickRow(ListView& list, int row);

}  // namespace orvane::kivo::testing
