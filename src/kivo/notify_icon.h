// The tray icon. UI thread only.
//
// Created hidden with an empty context menu; an icon left in the tray by an
// earlier process with the same GUID is removed first. The right-click path:
// the shell's context-menu request publishes ShowContextMenu; when a handler
// cancels, or the menu has no visible action, nothing is shown; otherwise the
// popup is shown at the shell's point and a chosen command triggers its
// action. When the shell restarts (TaskbarCreated) the icon is added again
// with its current picture, tool tip and visibility; on a DPI change the
// picture is set again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "kivo/event.h"
#include "kivo/guid.h"
#include "kivo/icon.h"
#include "kivo/menu.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {

// Balloon kinds.
inline constexpr int kBalloonNone = 0;
inline constexpr int kBalloonInfo = 1;
inline constexpr int kBalloonWarning = 2;
inline constexpr int kBalloonError = 3;
inline constexpr int kBalloonCustom = 4;

// Mouse buttons of the mouse events.
inline constexpr int kMouseLeft = 1;
inline constexpr int kMouseRight = 2;

class NotifyIcon;

// The native side, implemented by each backend.
class NativeNotifyIcon {
 public:
  virtual ~NativeNotifyIcon() = default;
  // Adds the icon to the tray with the owner's current picture, tool tip
  // and visibility (also used to re-add it after the shell restarted).
  [[nodiscard]] virtual base::Error Add() = 0;
  [[nodiscard]] virtual base::Error SetIcon(const Icon& icon) = 0;
  [[nodiscard]] virtual base::Error SetToolTip(const std::string& text) = 0;
  [[nodiscard]] virtual base::Error SetVisible(bool visible) = 0;
  // Texts already cut to the shell's limits; empty title and text withdraw.
  [[nodiscard]] virtual base::Error ShowBalloon(const std::string& title, const std::string& text, int kind,
                                                const Icon* image) = 0;
  [[nodiscard]] virtual base::Error Remove() = 0;
  virtual int DPI() const = 0;
  // Shows the popup at (x, y) and returns the chosen command id (0: none).
  virtual uint16_t TrackPopup(Menu& menu, int x, int y) = 0;
};

// Creates the native icon for `owner` (removing an earlier one with the
// same GUID) and adds it, hidden.
[[nodiscard]] base::Result<std::unique_ptr<NativeNotifyIcon>> CreateNativeNotifyIcon(NotifyIcon* owner,
                                                                                    const Guid& guid);

class NotifyIcon {
 public:
  ~NotifyIcon();
  NotifyIcon(const NotifyIcon&) = delete;
  NotifyIcon& operator=(const NotifyIcon&) = delete;

  const Guid& guid() const { return guid_; }

  // The same picture again does nothing; null is an InvalidArgument error.
  [[nodiscard]] base::Error SetIcon(IconPtr icon);
  // Passes the picture to the shell even when it is the current one.
  [[nodiscard]] base::Error ForceSetIcon(IconPtr icon);
  const IconPtr& Icon() const { return icon_; }
  // The shell keeps 127 UTF-16 units; longer texts are cut (never inside a
  // character) and ToolTip() gives what is kept.
  [[nodiscard]] base::Error SetToolTip(std::string_view text);
  const std::string& ToolTip() const { return tool_tip_; }
  [[nodiscard]] base::Error SetVisible(bool visible);
  bool Visible() const { return visible_; }
  // Kinds kBalloonNone..kBalloonCustom (others: InvalidArgument). A custom
  // balloon without an image shows no icon. Title and text are cut to 63 and
  // 255 UTF-16 units; both empty withdraw the balloon.
  [[nodiscard]] base::Error showMessage(std::string_view title, std::string_view text, int kind,
                                        IconPtr image = nullptr);
  // The menu shown on right-click.
  Menu& ContextMenu() {
    CheckUiThread();
    return *context_menu_;
  }
  // DPI of the icon's window.
  int DPI() const;
  // Removes the icon from the tray and disposes of the context menu. Later
  // calls do nothing.
  [[nodiscard]] base::Error Dispose();
  bool disposed() const { return native_ == nullptr; }

  // x, y, button
  Event<int, int, int>& MouseDown() {
    CheckUiThread();
    return mouse_down_;
  }
  Event<int, int, int>& MouseUp() {
    CheckUiThread();
    return mouse_up_;
  }
  Event<>& MessageClicked() {
    CheckUiThread();
    return message_clicked_;
  }
  ProceedEvent& ShowContextMenu() {
    CheckUiThread();
    return show_context_menu_;
  }

  // Called by the backend for the shell's notifications (UI thread).
  void HandleMouse(bool down, int x, int y, int button);
  void HandleBalloonClicked();
  void HandleContextMenuRequest(int x, int y);
  void HandleTaskbarCreated();
  void HandleDpiChanged();

 private:
  friend base::Result<std::unique_ptr<NotifyIcon>> NewNotifyIconWithGUID(const Guid& guid);
  NotifyIcon(const Guid& guid, MenuPtr menu) : guid_(guid), context_menu_(std::move(menu)) {}

  Guid guid_;
  MenuPtr context_menu_;
  std::unique_ptr<NativeNotifyIcon> native_;
  IconPtr icon_;
  std::string tool_tip_;
  bool visible_ = false;
  Event<int, int, int> mouse_down_;
  Event<int, int, int> mouse_up_;
  Event<> message_clicked_;
  ProceedEvent show_context_menu_;
};

// An all-zero GUID is an InvalidArgument error.
[[nodiscard]] base::Result<std::unique_ptr<NotifyIcon>> NewNotifyIconWithGUID(const Guid& guid);

}  // namespace orvane::kivo
