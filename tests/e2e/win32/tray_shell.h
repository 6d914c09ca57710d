// A stand-in for the shell's notification area, for driving a tray program
// under Wine the way the shell and a person do.
//
// Under Wine, Shell_NotifyIconW sends every NIM_* call as WM_COPYDATA to the
// first top-level window of class "Shell_TrayWnd" (normally explorer's). The
// stand-in registers that class in the test process and puts its hidden
// window at the top of the z-order (topmost), so programs started after it
// reach it instead of explorer, and it records each call: it then knows each
// icon's owner window, id, GUID, callback message and NOTIFYICON version,
// tool tip, visibility, picture bits and last balloon, exactly as the
// program handed them to the shell. It answers like the shell: NIM_ADD of an
// icon it holds, and NIM_MODIFY/NIM_DELETE/NIM_SETVERSION of one it does not
// hold, fail.
//
// Clicks are sent as the shell sends them: the icon's callback message
// posted to its owner window, encoded for the icon's version (version 4:
// wParam = anchor x/y, lParam = event | id << 16; older: wParam = id,
// lParam = event), with the cursor put on the anchor first.
//
// One stand-in per Wine session at a time (tests that use it share the ctest
// RESOURCE_LOCK wine_tray). Windows' own explorer speaks another protocol, so
// this is for Wine only.
#pragma once

#include "base/win/windows_lean.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "wait.h"

namespace orvane::e2e::win32 {

// A tray picture as Wine's Shell_NotifyIconW passes it: the size of the
// colour bitmap (of the mask, half its height, for a monochrome icon) and the
// GetBitmapBits bytes of the mask followed by those of the colour bitmap.
struct ShellPicture {
  int width = 0;
  int height = 0;
  int planes = 0;
  int bpp = 0;
  std::vector<uint8_t> bits;
  bool empty() const { return bits.empty(); }
  bool operator==(const ShellPicture&) const = default;
};

struct ShellBalloon {
  std::string title;
  std::string text;
  uint32_t flags = 0;  // NIIF_* (NIIF_NONE 0 ... NIIF_USER 4, | NIIF_LARGE_ICON ...)
  uint32_t timeout = 0;
};

// One icon as the shell holds it.
struct ShellIcon {
  HWND owner = nullptr;
  DWORD owner_pid = 0;
  uint32_t id = 0;  // uID
  bool has_guid = false;
  GUID guid{};
  uint32_t callback_message = 0;
  uint32_t version = 0;  // NIM_SETVERSION; 0 before any
  std::string tool_tip;
  bool show_tip = false;  // NIF_SHOWTIP was passed with the tool tip
  bool hidden = false;    // NIS_HIDDEN
  ShellPicture picture;
  int pictures_set = 0;   // calls that carried NIF_ICON
  std::optional<ShellBalloon> balloon;  // the last NIF_INFO (empty texts: withdrawn)
  int balloons_shown = 0;               // NIF_INFO calls with a title or text
};

// One NIM_* call as received.
struct ShellCall {
  uint32_t message = 0;  // NIM_ADD 0, NIM_MODIFY 1, NIM_DELETE 2, NIM_SETFOCUS 3, NIM_SETVERSION 4
  uint32_t flags = 0;    // NIF_*
  HWND owner = nullptr;
  DWORD owner_pid = 0;
  bool accepted = false;  // what the shell answered
};

class StandInTray {
 public:
  // Creates the stand-in tray window on a thread of its own (which answers
  // the programs' calls). Start it before the program under test. Fails
  // when the window class cannot be registered (another stand-in in this
  // process) or the window not created.
  [[nodiscard]] static base::Result<std::unique_ptr<StandInTray>> Start();
  // Destroys the window; programs' later calls go to explorer again.
  ~StandInTray();
  StandInTray(const StandInTray&) = delete;
  StandInTray& operator=(const StandInTray&) = delete;

  HWND window() const { return hwnd_; }

  // Snapshots (any thread).
  std::vector<ShellIcon> Icons() const;
  std::vector<ShellCall> Calls() const;

  // Waits until the tray holds an icon of process `pid` for which `ready`
  // (when given) holds, and gives it. Timeout otherwise, with the icons held.
  [[nodiscard]] base::Result<ShellIcon> WaitForIcon(DWORD pid, std::function<bool(const ShellIcon&)> ready = nullptr,
                                                    std::chrono::milliseconds timeout = kDefaultTimeout);
  // Waits until the tray holds no icon of process `pid`.
  [[nodiscard]] base::Error WaitForNoIcon(DWORD pid, std::chrono::milliseconds timeout = kDefaultTimeout);

  // Where the icon "is" on screen: the anchor of clicks and menus. Default:
  // near the bottom-right corner of the primary screen.
  POINT anchor() const { return anchor_; }
  void set_anchor(POINT p) { anchor_ = p; }

  // The person's actions on an icon, sent as the shell sends them. The icon
  // is looked up anew (by GUID, else window and id), so the encoding follows
  // its current version; NotExist when the tray no longer holds it.
  // Right click: WM_RBUTTONDOWN, WM_RBUTTONUP and, from version 3 on,
  // WM_CONTEXTMENU (the context-menu request).
  [[nodiscard]] base::Error RightClick(const ShellIcon& icon) const;
  // Left click: WM_LBUTTONDOWN, WM_LBUTTONUP and, from version 3 on, NIN_SELECT.
  [[nodiscard]] base::Error LeftClick(const ShellIcon& icon) const;
  // A click on the icon's balloon: NIN_BALLOONUSERCLICK.
  [[nodiscard]] base::Error BalloonClick(const ShellIcon& icon) const;

  // The shell restarts: every icon is forgotten, then the registered
  // "TaskbarCreated" message is broadcast to all top-level windows. Wait
  // with WaitForIcon for the program to add its icon again.
  [[nodiscard]] base::Error RestartShell();

 private:
  StandInTray() = default;
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) noexcept;
  bool HandleCall(HWND sender, const COPYDATASTRUCT& cds);
  void Run(std::promise<base::Error>& started);
  [[nodiscard]] base::Error Post(const ShellIcon& icon, std::initializer_list<UINT> events) const;

  mutable std::mutex mu_;  // guards icons_ and calls_
  std::condition_variable changed_;
  std::vector<ShellIcon> icons_;
  std::vector<ShellCall> calls_;
  HWND hwnd_ = nullptr;
  POINT anchor_{};
  std::jthread thread_;
};

}  // namespace orvane::e2e::win32
