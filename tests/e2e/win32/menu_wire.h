// A native menu read item by item, and the byte form in which the menu
// reader hook (menu_reader_hook_win.cc, a DLL loaded into the program under
// test) hands it back. Plain Win32 and the standard library only, because
// the DLL links nothing else.
#pragma once

#include "base/win/windows_lean.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::e2e::win32 {

// MN_GETHMENU: the menu a popup menu window (class "#32768") shows.
inline constexpr UINT kMnGetHmenu = 0x01E1;
// Registered message the hook answers; wParam is the window that receives
// the reply as WM_COPYDATA with dwData kMenuReplyTag.
inline constexpr wchar_t kReadMenuMessage[] = L"OrvaneE2eReadMenu";
inline constexpr ULONG_PTR kMenuReplyTag = 0x4F4D454E;
// Submenus deeper than this are not read (a menu that contains itself).
inline constexpr int kMaxMenuDepth = 8;
inline constexpr size_t kMaxMenuItems = 4096;

// One item in pre-order; `depth` 0 is the menu read.
struct RawMenuItem {
  uint32_t depth = 0;
  uint32_t id = 0;
  uint32_t type = 0;   // MFT_* of GetMenuItemInfoW
  uint32_t state = 0;  // MFS_*
  uint64_t submenu = 0;  // the submenu's HMENU, 0 for none
  std::wstring text;     // GetMenuStringW; empty for separators
};

// Reads `menu` and its submenus. Gives nothing when the menu cannot be read
// from this process (another process's menu under Wine).
std::optional<std::vector<RawMenuItem>> ReadMenuItems(HMENU menu);

// The byte form and its bounded parse (nothing for malformed input).
std::vector<uint8_t> EncodeMenuItems(const std::vector<RawMenuItem>& items);
std::optional<std::vector<RawMenuItem>> DecodeMenuItems(const uint8_t* data, size_t size);

}  // namespace orvane::e2e::win32
