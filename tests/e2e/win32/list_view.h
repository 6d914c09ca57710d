// Reading another process's report list view (class "SysListView32") and
// typing into its edit controls, as a screen reader and a person do.
//
// A list view's item and column messages carry pointers to structures the
// control fills. Across processes those pointers must be valid in the
// program, so the harness places the structure and its text buffer in the
// program's memory (VirtualAllocEx), sends the message there and reads the
// answer back (ReadProcessMemory). A virtual list view answers these
// messages by asking its owner for the text, as it does when drawing.
#pragma once

#include "base/win/windows_lean.h"

#include <string>
#include <vector>

#include "base/error.h"

namespace orvane::e2e::win32 {

struct ListViewContents {
  std::vector<std::string> columns;            // header titles
  std::vector<std::vector<std::string>> rows;  // cell texts, row by row
  int selected = -1;                           // the selected row, -1 for none
};

// Every row (at most `max_rows`) of the list view `list` of another process.
[[nodiscard]] base::Result<ListViewContents> ReadListView(HWND list, int max_rows = 1000);

// The first child window of `parent` whose class is `class_name` (any depth).
HWND FindChildOf(HWND parent, std::wstring_view class_name);

// Types `text` into the edit control `edit` as characters (WM_CHAR posted to
// its thread's queue, as typed keys arrive after translation).
void TypeInto(HWND edit, std::string_view text);
// A key without modifiers going down and up in `control` (posted).
void PressKey(HWND control, UINT vk);

}  // namespace orvane::e2e::win32
