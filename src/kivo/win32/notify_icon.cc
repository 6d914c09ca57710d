/*
 * Shows one shell notification-area icon, identified by its GUID, with a hidden routed window that
 * receives its events. Create clears any icon left under the same GUID, then Add registers it and
 * asks for version 4 behaviour. From then on, version4_ decides how OnTray reads click positions
 * and whether right-button-up also requests the context menu. Each later change is an NIM_MODIFY
 * built on Base. Mouse, menu, balloon, DPI and taskbar-restart events become calls on the owning
 * NotifyIcon.
 */
#include "kivo/notify_icon.h"

#include "base/win/windows_lean.h"

#include <shellapi.h>
#include <windowsx.h>

#include <cwchar>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "kivo/stall_meter.h"
#include "kivo/win32/dpi.h"
#include "kivo/win32/icon_native.h"
#include "kivo/win32/native_menu_win.h"
#include "kivo/win32/owner_draw_win.h"
#include "kivo/win32/window_class.h"

namespace orvane::kivo {
namespace {

// The shell sends tray events to the hidden window as this message.
constexpr UINT kTrayCallback = WM_APP + 1;
constexpr UINT kWmDpiChanged = 0x02E0;
// TPM_RETURNCMD makes TrackPopupMenuEx return the chosen id instead of posting a command message.
constexpr UINT kPopupFlags = TPM_RETURNCMD | TPM_NOANIMATION;  // 0x4100

GUID ToGUID(const Guid& g) {
  GUID out;
  out.Data1 = g.data1;
  out.Data2 = g.data2;
  out.Data3 = g.data3;
  for (int i = 0; i < 8; ++i) out.Data4[i] = g.data4[i];
  return out;
}

void CopyText(wchar_t* dst, size_t cap, const std::string& utf8) {
  std::wstring w = base::Utf8ToWide(utf8);
  // Truncates to cap - 1 characters plus a terminator: a 200-character text in a 128-slot field
  // keeps 127 characters. cap must be at least 1.
  size_t n = w.size() < cap ? w.size() : cap - 1;
  wmemcpy(dst, w.data(), n);
  dst[n] = L'\0';
}

class Win32NotifyIcon final : public NativeNotifyIcon, public win32::MessageHandler {
 public:
  Win32NotifyIcon(NotifyIcon* owner, const Guid& guid) : owner_(owner), guid_(ToGUID(guid)) {}
  ~Win32NotifyIcon() override = default;

  base::Error Create() {
    auto hwnd = win32::CreateRoutedWindow(L"OrvaneKivoTrayWindow", L"", this);
    if (!hwnd) return hwnd.error();
    hwnd_.reset(*hwnd);
    // The shell broadcasts this registered message when the taskbar is recreated, and the icon
    // then has to be added again.
    taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    // An icon left by an earlier process (it crashed, or was killed) with
    // the same GUID would make the add fail.
    NOTIFYICONDATAW stale = Base(0);
    ::Shell_NotifyIconW(NIM_DELETE, &stale);
    return Add();
  }

  base::Error Add() override {
    NOTIFYICONDATAW nid = Base(NIF_MESSAGE | NIF_STATE);
    nid.uCallbackMessage = kTrayCallback;
    nid.dwStateMask = NIS_HIDDEN;
    // The mask limits the state change to the hidden bit, which is taken from the owner.
    nid.dwState = owner_->Visible() ? 0 : NIS_HIDDEN;
    if (owner_->Icon()) {
      nid.uFlags |= NIF_ICON;
      nid.hIcon = IconHandle(*owner_->Icon());
    }
    // Under version 4 the shell shows the tool tip only when NIF_SHOWTIP is set.
    nid.uFlags |= NIF_TIP | NIF_SHOWTIP;
    CopyText(nid.szTip, std::size(nid.szTip), owner_->ToolTip());
    if (!::Shell_NotifyIconW(NIM_ADD, &nid)) {
      return base::Errorf("kivo: Shell_NotifyIcon(NIM_ADD): %w", base::win::LastError());
    }
    NOTIFYICONDATAW ver = Base(0);
    ver.uVersion = NOTIFYICON_VERSION_4;
    // If the version request fails, the icon keeps working in the older mode.
    version4_ = ::Shell_NotifyIconW(NIM_SETVERSION, &ver) != FALSE;
    return {};
  }

  base::Error SetIcon(const Icon& icon) override {
    NOTIFYICONDATAW nid = Base(NIF_ICON);
    nid.hIcon = IconHandle(icon);
    // An icon that cannot be rendered at the small-icon size is refused before the shell is asked.
    if (!nid.hIcon) return base::Error("kivo: cannot render icon " + icon.Describe());
    return Modify(nid, "NIF_ICON");
  }

  base::Error SetToolTip(const std::string& text) override {
    NOTIFYICONDATAW nid = Base(NIF_TIP | NIF_SHOWTIP);
    CopyText(nid.szTip, std::size(nid.szTip), text);
    return Modify(nid, "NIF_TIP");
  }

  base::Error SetVisible(bool visible) override {
    NOTIFYICONDATAW nid = Base(NIF_STATE);
    nid.dwStateMask = NIS_HIDDEN;
    nid.dwState = visible ? 0 : NIS_HIDDEN;
    return Modify(nid, "NIF_STATE");
  }

  base::Error ShowBalloon(const std::string& title, const std::string& text, int kind, const Icon* image) override {
    NOTIFYICONDATAW nid = Base(NIF_INFO);
    CopyText(nid.szInfoTitle, std::size(nid.szInfoTitle), title);
    CopyText(nid.szInfo, std::size(nid.szInfo), text);
    switch (kind) {
      case kBalloonInfo:
        nid.dwInfoFlags = NIIF_INFO;
        break;
      case kBalloonWarning:
        nid.dwInfoFlags = NIIF_WARNING;
        break;
      case kBalloonError:
        nid.dwInfoFlags = NIIF_ERROR;
        break;
      case kBalloonCustom:
        if (image) {
          int dpi = DPI();
          nid.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
          // Uses the large-icon metric at the window's DPI, matching NIIF_LARGE_ICON.
          nid.hBalloonIcon = image->native().ForSize(win32::MetricForDpi(SM_CXICON, dpi));
        } else {
          nid.dwInfoFlags = NIIF_NONE;  // a custom balloon without image has no icon
        }
        break;
      default:
        nid.dwInfoFlags = NIIF_NONE;
    }
    return Modify(nid, "NIF_INFO");
  }

  base::Error Remove() override {
    NOTIFYICONDATAW nid = Base(0);
    base::Error err;
    if (!::Shell_NotifyIconW(NIM_DELETE, &nid)) {
      err = base::Errorf("kivo: Shell_NotifyIcon(NIM_DELETE): %w", base::win::LastError());
    }
    // The window is released even when the delete fails, so the icon's events stop arriving.
    hwnd_.reset();
    return err;
  }

  int DPI() const override { return win32::DpiForWindow(hwnd_.get()); }

  uint16_t TrackPopup(Menu& menu, int x, int y) override {
    HMENU hmenu = win32::HmenuOf(menu);
    // A disposed menu shows nothing and returns 0, the same as a dismissed popup.
    if (!hmenu) return 0;
    // Without the foreground the popup does not close when the user clicks
    // elsewhere; the empty message afterwards lets it dismiss properly.
    ::SetForegroundWindow(hwnd_.get());
    BOOL id;
    {
      StallMeter::Modal modal(UiStallMeter());
      // The popup's own loop runs until a choice is made or the popup is dismissed.
      id = ::TrackPopupMenuEx(hmenu, kPopupFlags, x, y, hwnd_.get(), nullptr);
    }
    ::PostMessageW(hwnd_.get(), WM_NULL, 0, 0);
    // Action ids are 16-bit, so the returned command id is narrowed to match.
    return static_cast<uint16_t>(id);
  }

  bool HandleMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) override {
    if (msg == kTrayCallback) {
      OnTray(wparam, lparam);
      *result = 0;
      return true;
    }
    // RegisterWindowMessageW returns 0 on failure, and this check keeps message 0 from matching.
    if (taskbar_created_ != 0 && msg == taskbar_created_) {
      owner_->HandleTaskbarCreated();
      *result = 0;
      return true;
    }
    switch (msg) {
      case kWmDpiChanged:
        owner_->HandleDpiChanged();
        *result = 0;
        return true;
      case WM_INITMENUPOPUP: {
        // A submenu of the tracked popup opens: its items are made now.
        StallMeter::Task task(UiStallMeter(), "menu about to show");
        // wparam carries the HMENU of the opening submenu, which is looked up in the owner's
        // context menu tree.
        if (Menu* menu = FindMenuByNativeHandle(owner_->ContextMenu(), reinterpret_cast<const void*>(wparam))) {
          menu->PrepareToShow();
        }
        *result = 0;
        return true;
      }
      case WM_MEASUREITEM:
        // Items that are not owner-drawn menu items fall back to default handling.
        if (win32::MeasureOwnerDrawnItem(hwnd, reinterpret_cast<MEASUREITEMSTRUCT*>(lparam))) {
          *result = TRUE;
          return true;
        }
        return false;
      case WM_DRAWITEM:
        if (win32::DrawOwnerDrawnItem(hwnd, reinterpret_cast<DRAWITEMSTRUCT*>(lparam))) {
          *result = TRUE;
          return true;
        }
        return false;
      default:
        return false;
    }
  }

 private:
  NOTIFYICONDATAW Base(UINT flags) const {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = hwnd_.get();
    // NIF_GUID is always added, so every request names the icon by its GUID together with this
    // window.
    nid.uFlags = flags | NIF_GUID;
    nid.guidItem = guid_;
    return nid;
  }

  base::Error Modify(NOTIFYICONDATAW& nid, const char* what) {
    if (!::Shell_NotifyIconW(NIM_MODIFY, &nid)) {
      return base::Errorf("kivo: Shell_NotifyIcon(NIM_MODIFY, %s): %w", what, base::win::LastError());
    }
    return {};
  }

  HICON IconHandle(const Icon& icon) const {
    return icon.native().ForSize(win32::MetricForDpi(SM_CXSMICON, DPI()));
  }

  void OnTray(WPARAM wparam, LPARAM lparam) {
    UINT event = LOWORD(lparam);
    int x, y;
    // Under version 4, wparam holds the anchor point and lparam's low word holds the event. Before
    // version 4, the event is the whole lparam and the cursor position stands in for the point.
    if (version4_) {
      x = GET_X_LPARAM(wparam);
      y = GET_Y_LPARAM(wparam);
    } else {
      POINT pt{};
      ::GetCursorPos(&pt);
      x = pt.x;
      y = pt.y;
    }
    switch (event) {
      case WM_LBUTTONDOWN:
        owner_->HandleMouse(true, x, y, kMouseLeft);
        break;
      case WM_LBUTTONUP:
        owner_->HandleMouse(false, x, y, kMouseLeft);
        break;
      case WM_RBUTTONDOWN:
        owner_->HandleMouse(true, x, y, kMouseRight);
        break;
      case WM_RBUTTONUP:
        owner_->HandleMouse(false, x, y, kMouseRight);
        // Before version 4 the shell sends no WM_CONTEXTMENU.
        if (!version4_) owner_->HandleContextMenuRequest(x, y);
        break;
      case WM_CONTEXTMENU:
        owner_->HandleContextMenuRequest(x, y);
        break;
      case NIN_BALLOONUSERCLICK: {
        // The balloon hid the tool tip; show it again.
        NOTIFYICONDATAW nid = Base(NIF_TIP | NIF_SHOWTIP);
        CopyText(nid.szTip, std::size(nid.szTip), owner_->ToolTip());
        ::Shell_NotifyIconW(NIM_MODIFY, &nid);
        owner_->HandleBalloonClicked();
        break;
      }
      default:
        break;
    }
  }

  NotifyIcon* owner_;
  GUID guid_;
  base::win::UniqueHwnd hwnd_;
  UINT taskbar_created_ = 0;
  bool version4_ = false;
};

}  // namespace

base::Result<std::unique_ptr<NativeNotifyIcon>> CreateNativeNotifyIcon(NotifyIcon* owner, const Guid& guid) {
  auto native = std::make_unique<Win32NotifyIcon>(owner, guid);
  if (base::Error err = native->Create()) return base::Fail(err);
  return std::unique_ptr<NativeNotifyIcon>(std::move(native));
}

}  // namespace orvane::kivo
