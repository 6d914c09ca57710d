// Reading the send window and the progress window of another process the
// way a person sees them: group box titles, list items, device buttons and
// the progress bar, through window messages that cross processes.
#pragma once

#include "base/win/windows_lean.h"

#include <string>
#include <vector>

#include "base/error.h"

namespace orvane::e2e::push {

inline constexpr wchar_t kDialogClass[] = L"OrvaneKivoDialog";

struct DeviceButton {
  HWND window = nullptr;
  std::string text;
  bool enabled = false;
};

struct SendWindowView {
  HWND window = nullptr;
  std::string title;
  std::vector<std::string> group_titles;  // left to right
  std::vector<std::string> files;         // list box items
  std::vector<DeviceButton> devices;      // top to bottom
};

// Reads a send window (a dialog of the class above).
SendWindowView ReadSendWindow(HWND dialog);

// The dialog of `pid` titled `title`; with `visible_only`, shown ones only.
HWND FindDialog(DWORD pid, const std::string& title, bool visible_only);

// The progress bar inside `dialog` and its position (PBM_GETPOS), -1 when
// there is none.
int ProgressPos(HWND dialog);

// Clicks a button as a person does (BM_CLICK, posted).
void Click(HWND button);

}  // namespace orvane::e2e::push
