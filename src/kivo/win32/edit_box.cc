/*
 * Backs an edit box with a single-line Win32 EDIT child control and turns its notifications and
 * keys into the callbacks. Create registers this object for the parent's command notifications and
 * subclasses the control, so Hook sees keys before the control does. Text set through SetText is
 * flagged with setting_, so EN_CHANGE reports only edits made by the user. A key that
 * HandleKeyDown consumes also has its following WM_CHAR swallowed.
 */
#include "kivo/edit_box.h"

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "kivo/win32/control_native.h"

#include <commctrl.h>

namespace orvane::kivo {
namespace {

class Win32EditBox final : public NativeEditBox, public win32::ChildNotifications {
 public:
  explicit Win32EditBox(EditBoxCallbacks callbacks) : callbacks_(std::move(callbacks)) {}
  // The notification target is cleared before the members are destroyed, so no notification raised
  // while the window goes away can reach this half-destroyed object.
  ~Win32EditBox() override {
    if (!hwnd_) return;
    win32::ClearAccessibleName(hwnd_.get());
    win32::SetChildNotifications(hwnd_.get(), nullptr);
  }

  // The control starts at zero size until SetBounds; ES_AUTOHSCROLL scrolls the text instead of
  // stopping input at the visible width.
  base::Error Create(HWND parent) {
    HWND hwnd = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                  0, 0, 0, 0, parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return base::Errorf("kivo: creating an edit box: %w", base::win::LastError());
    hwnd_.reset(hwnd);
    win32::SetChildNotifications(hwnd, this);
    // The hook captures this, so it must not outlive this object; subclass_ is declared after
    // hwnd_ and is therefore destroyed before the window.
    subclass_.Attach(hwnd, [this](UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) {
      return Hook(msg, wparam, lparam, result);
    });
    return {};
  }

  NativeWindow Handle() const override { return hwnd_.get(); }
  void SetBounds(const Rect& px) override {
    ::SetWindowPos(hwnd_.get(), nullptr, px.x, px.y, px.width, px.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void SetText(std::string_view text) override {
    // EN_CHANGE is sent synchronously during SetWindowTextW, so the flag is already true when
    // OnCommand sees it and no on_user_change is raised.
    setting_ = true;
    ::SetWindowTextW(hwnd_.get(), base::Utf8ToWide(text).c_str());
    setting_ = false;
    // The caret after the text, as after typing it.
    const int end = ::GetWindowTextLengthW(hwnd_.get());
    ::SendMessageW(hwnd_.get(), EM_SETSEL, end, end);
  }
  void SetEnabled(bool enabled) override { ::EnableWindow(hwnd_.get(), enabled ? TRUE : FALSE); }
  // Measures with a fresh message font at the given DPI rather than font_, so the result is right
  // even before SetDpi. The height is the font's tmHeight, whatever the text; without a DC it
  // returns 0x0.
  Size TextExtent(std::string_view text, int dpi) const override {
    UniqueFont font(win32::CreateMessageFont(dpi));
    HDC dc = ::GetDC(hwnd_.get());
    if (!dc) return {};
    HGDIOBJ old = ::SelectObject(dc, font.get());
    std::wstring wide = base::Utf8ToWide(text);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(hwnd_.get(), dc);
    return {static_cast<int>(size.cx), static_cast<int>(tm.tmHeight)};
  }
  void SetDpi(int dpi) override {
    // dpi_ starts at 0, so the first call with any positive DPI always creates and sets a font.
    if (dpi == dpi_) return;
    dpi_ = dpi;
    font_.reset(win32::CreateMessageFont(dpi));
    ::SendMessageW(hwnd_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
  }

  void SetCueText(std::string_view text) override {
    // The wide copy is kept in cue_ for as long as the box lives, and that buffer is what the
    // control is given.
    cue_ = base::Utf8ToWide(text);
    // TRUE: shown also while the box has the focus (it has it on opening).
    ::SendMessageW(hwnd_.get(), EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(cue_.c_str()));
  }
  void SetAccessibleName(std::string_view name) override {
    win32::SetAccessibleName(hwnd_.get(), base::Utf8ToWide(name));
  }
  void Focus() override { ::SetFocus(hwnd_.get()); }

  std::string ShownText() const override {
    const int n = ::GetWindowTextLengthW(hwnd_.get());
    // One extra slot for the terminator that GetWindowTextW writes. A result of 0 or less, for
    // empty text or a failure, yields an empty string.
    std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
    const int got = ::GetWindowTextW(hwnd_.get(), buf.data(), n + 1);
    buf.resize(got > 0 ? got : 0);
    return base::WideToUtf8(buf);
  }
  std::string ShownCueText() const override {
    // Cue text longer than the 256-character buffer comes back cut short; a failed query gives an
    // empty string.
    wchar_t buf[256] = {};
    if (!::SendMessageW(hwnd_.get(), EM_GETCUEBANNER, reinterpret_cast<WPARAM>(buf), 256)) return {};
    return base::WideToUtf8(buf);
  }

  // on_user_change receives the whole current text, not a diff. The return value claims EN_CHANGE
  // and EN_SETFOCUS as handled even when no callback is set.
  bool OnCommand(WORD code) override {
    if (code == EN_CHANGE && !setting_ && callbacks_.on_user_change) callbacks_.on_user_change(ShownText());
    if (code == EN_SETFOCUS && callbacks_.on_focus) callbacks_.on_focus();
    return code == EN_CHANGE || code == EN_SETFOCUS;
  }
  bool OnNotify(NMHDR*, LRESULT*) override { return false; }

 private:
  using UniqueFont = base::win::UniqueGdiObject;

  // Runs inside the control's subclass before its own window procedure; true means the message is
  // handled and result is final.
  bool Hook(UINT msg, WPARAM wparam, LPARAM, LRESULT* result) {
    switch (msg) {
      case WM_KEYDOWN:
        // When on_key consumes a key, the WM_CHAR that TranslateMessage makes from that same
        // keystroke is dropped as well, so the key never also types a character.
        eat_char_ = win32::HandleKeyDown(hwnd_.get(), wparam, callbacks_.on_key);
        if (eat_char_) *result = 0;
        return eat_char_;
      case WM_CHAR:
        if (eat_char_) {
          eat_char_ = false;
          *result = 0;
          return true;
        }
        return false;
      case WM_GETDLGCODE:
        *result = DLGC_WANTALLKEYS | DLGC_HASSETSEL | DLGC_WANTCHARS;
        return true;
      default:
        return false;
    }
  }

  EditBoxCallbacks callbacks_;
  base::win::UniqueHwnd hwnd_;
  win32::ControlSubclass subclass_;
  UniqueFont font_;
  // 0 means no font has been set yet.
  int dpi_ = 0;
  std::wstring cue_;
  // True only while SetText is changing the text.
  bool setting_ = false;
  // Set by a consumed WM_KEYDOWN and cleared by the next WM_CHAR.
  bool eat_char_ = false;
};

}  // namespace

// On a failed Create the object is freed, and its destructor returns early because hwnd_ is empty.
base::Result<std::unique_ptr<NativeEditBox>> CreateNativeEditBox(NativeWindow parent, EditBoxCallbacks callbacks) {
  auto e = std::make_unique<Win32EditBox>(std::move(callbacks));
  if (base::Error err = e->Create(static_cast<HWND>(parent))) return base::Fail(err);
  return std::unique_ptr<NativeEditBox>(std::move(e));
}

}  // namespace orvane::kivo
