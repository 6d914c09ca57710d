/*
 * Implements the tray icon. NewNotifyIconWithGUID builds the object and its context menu, then
 * attaches the backend icon, which is created with a pointer back to its owner. Each setter
 * forwards to the native side first and stores the new value only when the backend accepts it, so
 * the getters report what the shell was given. The Handle* methods are the backend's entry points
 * for shell notifications; they turn them into the public events, the context-menu popup or a
 * re-add of the icon. Dispose drops native_, and after that the setters return a closed-kind
 * error.
 */
#include "kivo/notify_icon.h"

#include "kivo/text_limits.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {
namespace {

base::Error Disposed() { return base::Error("kivo: notify icon is disposed", base::ErrorKind::kClosed); }

}  // namespace

// Validation comes before anything is built. The NotifyIcon exists before the native icon so the
// backend can keep its address as owner. If any step fails, the partly built object is destroyed
// and the error is returned.
base::Result<std::unique_ptr<NotifyIcon>> NewNotifyIconWithGUID(const Guid& guid) {
  CheckUiThread();
  if (guid.IsZero()) {
    return base::Fail(base::Error("kivo: notify icon GUID is all zero", base::ErrorKind::kInvalidArgument));
  }
  auto menu = NewMenu();
  if (!menu) return base::Fail(menu.error());
  std::unique_ptr<NotifyIcon> ni(new NotifyIcon(guid, std::move(*menu)));
  auto native = CreateNativeNotifyIcon(ni.get(), guid);
  if (!native) return base::Fail(native.error());
  ni->native_ = std::move(*native);
  return ni;
}

// The destructor has no way to report Dispose's error, so it drops it. After an explicit Dispose
// this call does nothing.
NotifyIcon::~NotifyIcon() { (void)Dispose(); }

base::Error NotifyIcon::SetIcon(IconPtr icon) {
  CheckUiThread();
  // Only a non-null pointer equal to the current one is a no-op. Null falls through, so
  // ForceSetIcon reports the InvalidArgument error.
  if (icon && icon == icon_) return {};
  return ForceSetIcon(std::move(icon));
}

base::Error NotifyIcon::ForceSetIcon(IconPtr icon) {
  CheckUiThread();
  if (!icon) return base::Error("kivo: no icon", base::ErrorKind::kInvalidArgument);
  if (!native_) return Disposed();
  if (base::Error err = native_->SetIcon(*icon)) return err;
  // The picture is stored only after the backend accepted it, so icon_ stays the last one shown
  // and HandleDpiChanged can send it again.
  icon_ = std::move(icon);
  return {};
}

base::Error NotifyIcon::SetToolTip(std::string_view text) {
  CheckUiThread();
  if (!native_) return Disposed();
  // With the 127-unit limit, a 130-unit text is stored as its first 127 units, so ToolTip()
  // returns what the shell keeps.
  std::string kept = TruncateUtf16Units(text, kToolTipMaxUnits);
  if (base::Error err = native_->SetToolTip(kept)) return err;
  tool_tip_ = std::move(kept);
  return {};
}

base::Error NotifyIcon::SetVisible(bool visible) {
  CheckUiThread();
  if (!native_) return Disposed();
  if (base::Error err = native_->SetVisible(visible)) return err;
  visible_ = visible;
  return {};
}

base::Error NotifyIcon::showMessage(std::string_view title, std::string_view text, int kind, IconPtr image) {
  CheckUiThread();
  // The kind is checked before the disposed check, so a bad kind is reported even on a disposed
  // icon.
  if (kind < kBalloonNone || kind > kBalloonCustom) {
    return base::Error("kivo: unknown balloon kind " + std::to_string(kind), base::ErrorKind::kInvalidArgument);
  }
  if (!native_) return Disposed();
  return native_->ShowBalloon(TruncateUtf16Units(title, kBalloonTitleMaxUnits),
                              TruncateUtf16Units(text, kBalloonTextMaxUnits), kind, image.get());
}

int NotifyIcon::DPI() const {
  CheckUiThread();
  return native_ ? native_->DPI() : 96;
}

base::Error NotifyIcon::Dispose() {
  CheckUiThread();
  if (!native_) return {};
  // Remove's error is held until the native object and the menu are gone, so a failing Remove
  // still leaves the icon disposed and a second Dispose does nothing.
  base::Error err = native_->Remove();
  native_.reset();
  context_menu_->Dispose();
  return err;
}

void NotifyIcon::HandleMouse(bool down, int x, int y, int button) {
  CheckUiThread();
  (down ? mouse_down_ : mouse_up_).Publish(x, y, button);
}

void NotifyIcon::HandleBalloonClicked() {
  CheckUiThread();
  message_clicked_.Publish();
}

void NotifyIcon::HandleContextMenuRequest(int x, int y) {
  CheckUiThread();
  if (!native_) return;
  // A false result from Publish means a handler cancelled the menu.
  if (!show_context_menu_.Publish()) return;
  // native_ is checked again because a ShowContextMenu handler may have disposed the icon.
  if (!native_ || !context_menu_->Actions().HasVisibleAction()) return;
  PrepareMenuTree(*context_menu_);
  uint16_t id = native_->TrackPopup(*context_menu_, x, y);
  if (Action* action = ActionById(id)) {
    // A failed check flip leaves the action as it was; there is no one to
    // tell beyond the action's own state.
    (void)action->Trigger();
  }
}

void NotifyIcon::HandleTaskbarCreated() {
  CheckUiThread();
  // The re-add's error is dropped; no caller is waiting for it.
  if (native_) (void)native_->Add();
}

void NotifyIcon::HandleDpiChanged() {
  CheckUiThread();
  if (native_ && icon_) (void)native_->SetIcon(*icon_);
}

}  // namespace orvane::kivo
