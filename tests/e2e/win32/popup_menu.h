// Popup menus of another process (class "#32768"): read back and chosen
// from the way a person does, with the keyboard.
//
// Reading: MN_GETHMENU gives the menu of a popup window. On Windows that
// handle is readable from any process; under Wine it is not (GetMenuItemCount
// gives -1), so the harness then hooks its menu reader DLL
// (orvane_e2e_menu_reader.dll in <build>/bin) into the menu's thread, which
// reads the same GetMenuItemInfoW/GetMenuStringW values inside the program.
//
// Choosing: arrow keys, Right to open a submenu and Return, posted to the
// menu window; the menu's own modal loop takes them from its thread's queue
// exactly like typed keys. After every key the harness reads the menu again
// and waits until the highlight moved, so it never races the program.
#pragma once

#include "base/win/windows_lean.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "wait.h"

namespace orvane::e2e::win32 {

struct MenuItem {
  std::string text;  // as the menu holds it, '&' included; empty for separators
  uint32_t id = 0;   // the command id (0 for separators and submenu items without one)
  bool separator = false;
  bool enabled = true;
  bool checked = false;
  bool radio = false;  // MFT_RADIOCHECK: a check shows as a bullet
  bool default_item = false;
  bool highlighted = false;  // the selection of the open menu
  bool owner_draw = false;
  bool has_submenu = false;
  uint64_t submenu_handle = 0;  // the submenu's HMENU
  std::vector<MenuItem> submenu;
};

// A compact text of a menu tree for test failure messages: one item per
// line, two spaces of indent per level, flags in brackets.
std::string DescribeMenu(const std::vector<MenuItem>& items);

// The visible popup menu windows of process `pid`, topmost first (an open
// submenu comes before its parent).
std::vector<HWND> OpenMenuWindows(DWORD pid);

// Waits until process `pid` shows a popup menu and gives its outermost
// window (the one not showing a submenu of another open menu).
[[nodiscard]] base::Result<HWND> WaitForPopupMenu(DWORD pid, std::chrono::milliseconds timeout = kDefaultTimeout);

// The items of the menu shown by `menu_window`, submenus included.
[[nodiscard]] base::Result<std::vector<MenuItem>> ReadPopupMenu(HWND menu_window);

// The item at `path` (as for ChooseMenuItem below: "&Preferences/Use &DNS
// settings") in a menu read back with ReadPopupMenu, so that a test finds a
// row by its texts rather than its position. NotExist, listing the level
// where the search stopped, for a text not found; separators never match.
[[nodiscard]] base::Result<const MenuItem*> FindMenuItem(const std::vector<MenuItem>& menu, std::string_view path);

// Chooses the item at `path` ("&Preferences/Use &DNS settings": item texts
// exactly as the menu holds them, joined with '/') in the open popup menu of
// `pid`, by keyboard, and waits until the menu has closed. Errors: NotExist
// for a text not found at its level (the message lists what is there),
// InvalidArgument for a disabled item, a submenu item at the end of the path
// or a plain item inside it, Timeout when the menu did not react.
[[nodiscard]] base::Error ChooseMenuItem(DWORD pid, std::string_view path,
                                         std::chrono::milliseconds timeout = kDefaultTimeout);
[[nodiscard]] base::Error ChooseMenuItem(DWORD pid, const std::vector<std::string>& path,
                                         std::chrono::milliseconds timeout = kDefaultTimeout);

// Closes every open menu level of `pid` with Escape and waits until none is
// left. No open menu is not an error.
[[nodiscard]] base::Error CloseMenus(DWORD pid, std::chrono::milliseconds timeout = kDefaultTimeout);

}  // namespace orvane::e2e::win32
