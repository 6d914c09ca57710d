/*
 * Makes the top-level Win32 window behind a Dialog and answers its window messages for that owner.
 * Create builds a routed window with this object as its handler, so messages reach HandleMessage;
 * child-control messages are routed first, and the rest turn into close requests, relayouts, a
 * minimum track size and focus restoring. RunModal pumps messages until its done predicate holds,
 * and Wake posts a message that does nothing except wake that loop so it can test done again. The
 * first Show centres the window on its monitor's work area unless SetWindowBounds has already
 * placed it.
 */
#include "kivo/dialog.h"

#include "base/utf.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "kivo/stall_meter.h"
#include "kivo/win32/control_native.h"
#include "kivo/win32/dpi.h"
#include "kivo/win32/window_class.h"

namespace orvane::kivo {
namespace {

// Window class name the dialog window is created with.
constexpr wchar_t kDialogClass[] = L"OrvaneKivoDialog";
// Private message posted by Wake; HandleMessage answers it with 0, so its only effect is that
// GetMessageW in RunModal returns and done is tested again.
constexpr UINT kWake = WM_APP + 3;
constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED (Windows 8.1)
// No WS_CLIPCHILDREN: group boxes paint only their frame and leave their
// inside to the dialog.
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// The resizable style; the comparison style_ == kResizableStyle later decides whether resizing
// relays out and whether a minimum track size is given.
constexpr DWORD kResizableStyle = kStyle | WS_THICKFRAME | WS_MAXIMIZEBOX;
// WS_EX_CONTROLPARENT lets dialog keyboard navigation step into controls that sit inside child
// windows.
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

// Native side of one Dialog; owner_ is borrowed and is called back for closing, layout and focus.
class Win32Dialog final : public NativeDialog, public win32::MessageHandler {
 public:
  explicit Win32Dialog(Dialog* owner) : owner_(owner) {}

  // The style is stored in style_ before the window is created because AdjustWindowRectEx later
  // has to use the same style. On failure the creation error is returned and hwnd_ stays empty; on
  // success hwnd_ owns the window.
  base::Error Create() {
    const DialogOptions& options = owner_->Options();
    style_ = options.resizable ? kResizableStyle : kStyle;
    auto hwnd = win32::CreateRoutedWindowEx(kDialogClass, L"", style_, kExStyle,
                                            static_cast<HWND>(options.owner), this);
    if (!hwnd) return hwnd.error();
    hwnd_.reset(*hwnd);
    // No icon of its own in the title bar, as a dialog.
    ::SendMessageW(hwnd_.get(), WM_SETICON, ICON_SMALL, 0);
    return {};
  }

  NativeWindow Handle() const override { return hwnd_.get(); }

  void SetTitle(std::string_view title) override {
    ::SetWindowTextW(hwnd_.get(), base::Utf8ToWide(title).c_str());
  }

  // The second argument is ignored; SWP_NOMOVE keeps the current position and changes only the
  // outer size.
  void SetWindowSize(Size px, bool) override {
    ::SetWindowPos(hwnd_.get(), nullptr, 0, 0, px.width, px.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // Grows the wanted client rectangle by the frame, caption and edges of style_ and kExStyle, then
  // sets that as the outer size, so the client area comes out exactly px.
  void SetClientSize(Size px) override {
    RECT rc{0, 0, px.width, px.height};
    ::AdjustWindowRectEx(&rc, style_, FALSE, kExStyle);
    SetWindowSize({rc.right - rc.left, rc.bottom - rc.top}, false);
  }

  Rect ClientRect() const override {
    RECT rc{};
    ::GetClientRect(hwnd_.get(), &rc);
    // Client coordinates always start at 0,0, so only the width and height carry information.
    return {0, 0, rc.right - rc.left, rc.bottom - rc.top};
  }

  int Dpi() const override { return win32::DpiForWindow(hwnd_.get()); }

  // Centres only on the first showing, and only when SetWindowBounds has not already placed the
  // window. A minimized window is restored instead of simply shown, and a shown dialog is brought
  // to the foreground.
  void Show(bool visible) override {
    if (visible && !placed_) {
      placed_ = true;
      Centre();
    }
    ::ShowWindow(hwnd_.get(), !visible ? SW_HIDE : ::IsIconic(hwnd_.get()) ? SW_RESTORE : SW_SHOW);
    if (visible) ::SetForegroundWindow(hwnd_.get());
  }

  Rect WindowBounds() const override {
    RECT rc{};
    ::GetWindowRect(hwnd_.get(), &rc);
    return {rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
  }

  void SetWindowBounds(const Rect& px) override {
    // Marks the window as placed so a later first Show does not centre it away from these bounds.
    placed_ = true;
    ::SetWindowPos(hwnd_.get(), nullptr, px.x, px.y, px.width, px.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // The whole loop runs inside a StallMeter::Modal scope, and each message is timed as its own
  // task. done is tested before every wait, so a done that is already true returns without taking
  // any message.
  void RunModal(const std::function<bool()>& done) override {
    StallMeter::Modal modal(UiStallMeter());
    MSG msg{};
    while (!done()) {
      BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
      // GetMessageW returns 0 for WM_QUIT; the exit code in wParam is posted again so the outer
      // loop also ends.
      if (got == 0) {
        // Leave the quit request for the outer loop.
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      // A negative result is a GetMessageW failure; the loop ends rather than spinning on it.
      if (got < 0) return;
      StallMeter::Task task(UiStallMeter(), "dialog message");
      // IsDialogMessageW handles dialog keys such as Tab; a message it has used must not be
      // translated and dispatched a second time.
      if (::IsDialogMessageW(hwnd_.get(), &msg)) continue;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }

  // Lets code outside the loop make RunModal test done again while it is blocked in GetMessageW.
  void Wake() override { ::PostMessageW(hwnd_.get(), kWake, 0, 0); }

  bool HandleMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) override {
    // Notifications meant for child controls are handled before any of the dialog's own cases.
    if (win32::RouteChildMessage(msg, wparam, lparam, result)) return true;
    switch (msg) {
      case kWake:
        *result = 0;
        return true;
      // The close box and Alt+F4 only ask the owner to close. Because the message is marked
      // handled, the default procedure never destroys the window.
      case WM_CLOSE:
        owner_->RequestClose();
        *result = 0;
        return true;
      // Paints the whole client area in the button-face colour, which also fills the inside of
      // group boxes. A result of 1 tells Windows the background is erased.
      case WM_ERASEBKGND: {
        RECT rc{};
        ::GetClientRect(hwnd, &rc);
        ::FillRect(reinterpret_cast<HDC>(wparam), &rc, ::GetSysColorBrush(COLOR_BTNFACE));
        *result = 1;
        return true;
      }
      case WM_SIZE:
        // A minimized window reports a zero client size, so no relayout is done then. Returning
        // false lets default processing still run.
        if (style_ == kResizableStyle && wparam != SIZE_MINIMIZED) owner_->Relayout();
        return false;
      // For resizable dialogs, the root widget's minimum size at the window's DPI is a client
      // size. It is grown to an outer size, so dragging can never make the client area smaller
      // than the layout needs. Fixed-size dialogs fall through to the default.
      case WM_GETMINMAXINFO:
        if (style_ == kResizableStyle) {
          const int dpi = win32::DpiForWindow(hwnd);
          Size min = owner_->Root().MinSize(dpi);
          RECT rc{0, 0, min.width, min.height};
          ::AdjustWindowRectEx(&rc, style_, FALSE, kExStyle);
          auto* mmi = reinterpret_cast<MINMAXINFO*>(lparam);
          mmi->ptMinTrackSize = {rc.right - rc.left, rc.bottom - rc.top};
          *result = 0;
          return true;
        }
        return false;
      case WM_ACTIVATE:
        // Back to the control that had the focus, as a dialog does.
        if (LOWORD(wparam) != WA_INACTIVE) {
          // With no focused widget, or one that has no native control, default activation handling
          // runs.
          if (Widget* w = owner_->FocusedWidget(); w && w->native()) {
            ::SetFocus(static_cast<HWND>(w->native()->Handle()));
            *result = 0;
            return true;
          }
        }
        return false;
      // lparam carries the rectangle Windows suggests for the new DPI. The window takes it and
      // then the owner lays out again at that DPI.
      case kDpiChanged: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        owner_->Relayout();
        *result = 0;
        return true;
      }
      default:
        return false;
    }
  }

 private:
  // Centres within the work area of the monitor holding most of the window (the primary monitor if
  // none), so the taskbar is left clear. Example: a work area from 0 to 1920 wide and a window 600
  // wide give left = 0 + (1920 - 600) / 2 = 660. If the monitor info cannot be read, the window
  // stays where it is.
  void Centre() {
    RECT rc{};
    ::GetWindowRect(hwnd_.get(), &rc);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    HMONITOR mon = ::MonitorFromWindow(hwnd_.get(), MONITOR_DEFAULTTOPRIMARY);
    if (!::GetMonitorInfoW(mon, &mi)) return;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    const RECT& work = mi.rcWork;
    ::SetWindowPos(hwnd_.get(), nullptr, work.left + (work.right - work.left - w) / 2,
                   work.top + (work.bottom - work.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  Dialog* owner_;
  // Owns the dialog window; it is empty until Create succeeds.
  base::win::UniqueHwnd hwnd_;
  // kStyle until Create picks the style from the options.
  DWORD style_ = kStyle;
  // Set once the window has a position, either from centring or from SetWindowBounds.
  bool placed_ = false;
};

}  // namespace

// Returns the error of Create when the window cannot be made; in that case the half-built object
// is freed here.
base::Result<std::unique_ptr<NativeDialog>> CreateNativeDialog(Dialog* dialog) {
  auto native = std::make_unique<Win32Dialog>(dialog);
  if (base::Error err = native->Create()) return base::Fail(err);
  return std::unique_ptr<NativeDialog>(std::move(native));
}

}  // namespace orvane::kivo
