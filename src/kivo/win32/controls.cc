/*
 * Creates and runs the Win32 windows behind NativeControl, with one Win32Control class serving
 * every ControlKind by choosing the window class and styles at creation. Buttons, list boxes,
 * labels, group boxes and progress bars are standard windows that carry a property pointing back
 * to their Win32Control. The scroll view is a window of its own class whose messages reach
 * HandleMessage. A parent window passes WM_COMMAND, WM_NOTIFY and WM_DRAWITEM to
 * RouteChildMessage, which calls the child's registered notification handler or else its Clicked
 * or Draw.
 */
#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "kivo/native_control.h"
#include "kivo/win32/control_native.h"
#include "kivo/win32/dpi.h"
#include "kivo/win32/icon_native.h"
#include "kivo/win32/window_class.h"

#include <commctrl.h>

namespace orvane::kivo {
namespace {

using base::win::UniqueGdiObject;
using base::win::UniqueHwnd;

// Maps a control window back to its Win32Control; it is set in Create and removed in the
// destructor.
constexpr wchar_t kControlProp[] = L"OrvaneKivoControl";
constexpr wchar_t kScrollViewClass[] = L"OrvaneKivoScrollView";
constexpr int kImageTextGap = 6;  // 96-DPI units

// Registers the common control classes once per process, before any control window is made.
void EnsureCommonControls() {
  static std::once_flag once;
  std::call_once(once, [] {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&icc);
  });
}

class Win32Control : public NativeControl, public win32::MessageHandler {
 public:
  Win32Control(ControlKind kind, std::function<void()> on_click, std::function<void()> on_scroll)
      : kind_(kind), on_click_(std::move(on_click)), on_scroll_(std::move(on_scroll)) {}
  ~Win32Control() override {
    if (hwnd_) ::RemovePropW(hwnd_.get(), kControlProp);
  }

  base::Error Create(HWND parent) {
    EnsureCommonControls();
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD ex_style = 0;
    const wchar_t* cls = L"BUTTON";
    switch (kind_) {
      case ControlKind::kGroupBox:
        style |= BS_GROUPBOX;
        break;
      case ControlKind::kListBox:
        cls = L"LISTBOX";
        style |= LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP;
        ex_style = WS_EX_CLIENTEDGE;
        break;
      case ControlKind::kToolButton:
        style |= BS_OWNERDRAW | WS_TABSTOP;
        break;
      case ControlKind::kPushButton:
        style |= BS_PUSHBUTTON | WS_TABSTOP;
        break;
      case ControlKind::kProgressBar:
        cls = PROGRESS_CLASSW;
        break;
      case ControlKind::kLabel:
        cls = L"STATIC";
        style |= SS_LEFT | SS_NOPREFIX;
        break;
      // Created with this object as its message handler so that its messages reach HandleMessage;
      // it gets no kControlProp, so RouteChildMessage never treats it as a clickable or
      // owner-drawn child.
      case ControlKind::kScrollView: {
        auto hwnd = win32::CreateRoutedWindowEx(kScrollViewClass, L"", style | WS_VSCROLL | WS_CLIPCHILDREN, 0,
                                                parent, this);
        if (!hwnd) return hwnd.error();
        hwnd_.reset(*hwnd);
        ::SetScrollRange(hwnd_.get(), SB_VERT, 0, 0, FALSE);
        return {};
      }
    }
    HWND hwnd = ::CreateWindowExW(ex_style, cls, L"", style, 0, 0, 0, 0, parent, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return base::Errorf("kivo: creating a control: %w", base::win::LastError());
    hwnd_.reset(hwnd);
    ::SetPropW(hwnd, kControlProp, this);
    return {};
  }

  NativeWindow Handle() const override { return hwnd_.get(); }
  // Only a scroll view has a window of its own for children; every other kind returns null.
  NativeWindow ChildParent() const override { return kind_ == ControlKind::kScrollView ? hwnd_.get() : nullptr; }

  void SetBounds(const Rect& px) override {
    ::SetWindowPos(hwnd_.get(), nullptr, px.x, px.y, px.width, px.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void SetText(std::string_view text) override {
    text_ = base::Utf8ToWide(text);
    ::SetWindowTextW(hwnd_.get(), text_.c_str());
    // Owner-drawn tool buttons paint text_ themselves, so they must repaint to show the new text.
    if (kind_ == ControlKind::kToolButton) ::InvalidateRect(hwnd_.get(), nullptr, TRUE);
  }

  void SetEnabled(bool enabled) override { ::EnableWindow(hwnd_.get(), enabled ? TRUE : FALSE); }

  Size TextExtent(std::string_view text, int dpi) const override {
    UniqueGdiObject font(win32::CreateMessageFont(dpi));
    HDC dc = ::GetDC(hwnd_.get());
    if (!dc) return {};
    HGDIOBJ old = ::SelectObject(dc, font.get());
    // Empty text is measured as "Ag" to get a line height but reports zero width, so an empty
    // label still has one line's height.
    std::wstring wide = base::Utf8ToWide(text.empty() ? std::string_view("Ag") : text);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(hwnd_.get(), dc);
    return {text.empty() ? 0 : static_cast<int>(size.cx), static_cast<int>(size.cy)};
  }

  void SetDpi(int dpi) override {
    // The font is recreated and sent only when the DPI changes; font_ keeps the handle alive while
    // the control uses it.
    if (dpi == dpi_) return;
    dpi_ = dpi;
    font_.reset(win32::CreateMessageFont(dpi));
    ::SendMessageW(hwnd_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
  }

  void SetItems(const std::vector<std::string>& items) override {
    ::SendMessageW(hwnd_.get(), WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(hwnd_.get(), LB_RESETCONTENT, 0, 0);
    for (const std::string& item : items) {
      std::wstring wide = base::Utf8ToWide(item);
      ::SendMessageW(hwnd_.get(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
    ::SendMessageW(hwnd_.get(), WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(hwnd_.get(), nullptr, TRUE);
  }

  void SetImage(const IconPtr& icon, int px) override {
    // Kept for Draw, which runs only for owner-drawn tool buttons.
    image_ = icon;
    image_px_ = px;
  }

  // Posted, so that a task that is not the UI thread never waits for it (the
  // UI thread may be waiting for that task).
  void SetRange(int lo, int hi) override { ::PostMessageW(hwnd_.get(), PBM_SETRANGE32, lo, hi); }
  void SetPos(int pos) override { ::PostMessageW(hwnd_.get(), PBM_SETPOS, pos, 0); }

  void SetContentHeight(int px) override {
    RECT rc{};
    ::GetClientRect(hwnd_.get(), &rc);
    // The range 0..px-1 with a page equal to the client height lets the view scroll by the content
    // height minus the view height: 500 px of content in a 200 px view scrolls up to 300.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, std::max(0, px - 1), static_cast<UINT>(rc.bottom), 0, 0};
    ::SetScrollInfo(hwnd_.get(), SB_VERT, &si, TRUE);
  }

  int ScrollOffset() const override {
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    ::GetScrollInfo(hwnd_.get(), SB_VERT, &si);
    return si.nPos;
  }

  void Clicked() {
    if (on_click_) on_click_();
  }

  void Draw(const DRAWITEMSTRUCT& di) {
    HDC dc = di.hDC;
    RECT rc = di.rcItem;
    const bool disabled = (di.itemState & ODS_DISABLED) != 0;
    // For buttons, ODS_SELECTED means pressed, which is drawn as a sunken edge.
    const bool pressed = (di.itemState & ODS_SELECTED) != 0;
    ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
    if (pressed) ::DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT);
    // The gap, given in 96-DPI units and scaled to dpi_, is used before the image, between the
    // image and the text, and at the right edge.
    const int gap = ScaleForDpi(kImageTextGap, dpi_);
    int x = rc.left + gap;
    if (image_) {
      if (HICON icon = image_->native().ForSize(image_px_)) {
        // Centres the icon vertically: a 16 px icon in a button 24 px high sits at top + 4.
        const int y = rc.top + (rc.bottom - rc.top - image_px_) / 2;
        ::DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, x, y, image_px_, image_px_,
                     DST_ICON | (disabled ? DSS_DISABLED : DSS_NORMAL));
      }
      // The text moves past the image slot even when the icon has no handle for that size.
      x += image_px_ + gap;
    }
    RECT text_rc{x, rc.top, rc.right - gap, rc.bottom};
    HGDIOBJ old = ::SelectObject(dc, font_.get());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    ::DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &text_rc,
                DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SelectObject(dc, old);
    if (di.itemState & ODS_FOCUS) {
      RECT focus = rc;
      ::InflateRect(&focus, -2, -2);
      ::DrawFocusRect(dc, &focus);
    }
  }

  // The scroll view's own messages.
  bool HandleMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) override {
    // Controls inside the scroll view have it as their parent window, so their notifications are
    // routed first.
    if (win32::RouteChildMessage(msg, wparam, lparam, result)) return true;
    switch (msg) {
      case WM_ERASEBKGND: {
        RECT rc{};
        ::GetClientRect(hwnd, &rc);
        ::FillRect(reinterpret_cast<HDC>(wparam), &rc, ::GetSysColorBrush(COLOR_BTNFACE));
        *result = 1;
        return true;
      }
      case WM_VSCROLL:
        Scroll(LOWORD(wparam), 0);
        *result = 0;
        return true;
      case WM_MOUSEWHEEL:
        // One wheel notch scrolls 40 DPI-scaled units, and wheel up (a positive delta) lowers the
        // position; the nonzero delta makes Scroll add it instead of taking the thumb position.
        Scroll(SB_THUMBPOSITION, -GET_WHEEL_DELTA_WPARAM(wparam) * ScaleForDpi(40, dpi_) / WHEEL_DELTA);
        *result = 0;
        return true;
      default:
        return false;
    }
  }

 private:
  void Scroll(int code, int wheel_delta) {
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    ::GetScrollInfo(hwnd_.get(), SB_VERT, &si);
    int pos = si.nPos;
    const int line = ScaleForDpi(20, dpi_);
    switch (code) {
      case SB_LINEUP: pos -= line; break;
      case SB_LINEDOWN: pos += line; break;
      case SB_PAGEUP: pos -= static_cast<int>(si.nPage); break;
      case SB_PAGEDOWN: pos += static_cast<int>(si.nPage); break;
      case SB_THUMBTRACK:
      // A nonzero delta comes only from the wheel; a thumb drag uses the tracked thumb position.
      case SB_THUMBPOSITION: pos = wheel_delta ? pos + wheel_delta : si.nTrackPos; break;
      default: return;
    }
    // The highest position that still keeps a full page shown, or 0 when the content fits.
    const int max_pos = std::max(0, si.nMax - static_cast<int>(si.nPage) + 1);
    pos = std::clamp(pos, 0, max_pos);
    // When clamping leaves the position unchanged, nothing happens, so on_scroll_ fires only on
    // real moves.
    if (pos == si.nPos) return;
    si.fMask = SIF_POS;
    si.nPos = pos;
    ::SetScrollInfo(hwnd_.get(), SB_VERT, &si, TRUE);
    // Runs after the new position is stored, so a handler reading ScrollOffset sees it; the whole
    // view is then repainted.
    if (on_scroll_) on_scroll_();
    ::InvalidateRect(hwnd_.get(), nullptr, TRUE);
  }

  ControlKind kind_;
  std::function<void()> on_click_;
  std::function<void()> on_scroll_;
  UniqueHwnd hwnd_;
  UniqueGdiObject font_;
  int dpi_ = 0;
  std::wstring text_;
  IconPtr image_;
  int image_px_ = 0;
};

// Null for a null window or for any window that has no control property.
Win32Control* ControlOf(HWND hwnd) {
  return hwnd ? static_cast<Win32Control*>(::GetPropW(hwnd, kControlProp)) : nullptr;
}

}  // namespace

namespace win32 {

namespace {
constexpr wchar_t kChildNotificationsProp[] = L"OrvaneKivoChildNotifications";
}  // namespace

void SetChildNotifications(HWND child, ChildNotifications* handler) {
  if (handler) {
    ::SetPropW(child, kChildNotificationsProp, handler);
  } else {
    ::RemovePropW(child, kChildNotificationsProp);
  }
}

bool RouteChildMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  // Registered handlers come first; one that declines a command leaves it to the click path below.
  if (msg == WM_COMMAND && lparam) {
    if (auto* n = static_cast<ChildNotifications*>(::GetPropW(reinterpret_cast<HWND>(lparam), kChildNotificationsProp))) {
      if (n->OnCommand(HIWORD(wparam))) {
        *result = 0;
        return true;
      }
    }
  }
  if (msg == WM_NOTIFY && lparam) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    // For WM_NOTIFY, the registered handler's answer is final.
    if (auto* n = static_cast<ChildNotifications*>(::GetPropW(header->hwndFrom, kChildNotificationsProp))) {
      return n->OnNotify(header, result);
    }
  }
  if (msg == WM_COMMAND && lparam && HIWORD(wparam) == BN_CLICKED) {
    Win32Control* c = ControlOf(reinterpret_cast<HWND>(lparam));
    if (!c) return false;
    c->Clicked();
    *result = 0;
    return true;
  }
  if (msg == WM_DRAWITEM && lparam) {
    const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
    // Only owner-drawn buttons are drawn here; other owner-drawn types are left unhandled.
    Win32Control* c = di->CtlType == ODT_BUTTON ? ControlOf(di->hwndItem) : nullptr;
    if (!c) return false;
    c->Draw(*di);
    *result = TRUE;
    return true;
  }
  return false;
}

HFONT CreateMessageFont(int dpi) {
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof ncm;
  LOGFONTW lf{};
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
    lf = ncm.lfMessageFont;
    // The system metrics are at the system DPI, so the height is scaled to `dpi`.
    lf.lfHeight = ::MulDiv(lf.lfHeight, dpi, SystemDpi());
  } else {
    // Fallback 8-point height: -MulDiv(8, 96, 72) = -11 pixels at 96 DPI.
    lf.lfHeight = -::MulDiv(8, dpi, 72);
    lstrcpyW(lf.lfFaceName, L"MS Shell Dlg 2");
  }
  return ::CreateFontIndirectW(&lf);
}

}  // namespace win32

base::Result<std::unique_ptr<NativeControl>> CreateNativeControl(ControlKind kind, NativeWindow parent,
                                                                std::function<void()> on_click,
                                                                std::function<void()> on_scroll) {
  auto c = std::make_unique<Win32Control>(kind, std::move(on_click), std::move(on_scroll));
  // On failure, the control is dropped and the error is returned.
  if (base::Error err = c->Create(static_cast<HWND>(parent))) return base::Fail(err);
  return std::unique_ptr<NativeControl>(std::move(c));
}

}  // namespace orvane::kivo
