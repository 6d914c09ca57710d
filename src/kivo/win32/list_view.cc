/*
 * Implements NativeListView as a Win32 list-view child whose rows live with the caller: cell text,
 * selection, double clicks, focus and keys all go out through ListViewCallbacks. Parent
 * notifications reach OnNotify through win32::SetChildNotifications, and raw window messages reach
 * Hook through a subclass. Create must run before any other method, because each one sends to the
 * handle it stores. The quiet_ flag marks selection changes made by SetSelected, so only the
 * user's changes reach on_user_select.
 */
#include "kivo/list_view.h"

#include <mutex>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "kivo/win32/control_native.h"

#include <commctrl.h>

namespace orvane::kivo {
namespace {

// A report view with LVS_OWNERDATA: the control stores only the row count
// and asks for each cell's text (LVN_GETDISPINFO) as it draws it.
constexpr UINT kCheckSelection = WM_APP + 20;

class Win32ListView final : public NativeListView, public win32::ChildNotifications {
 public:
  explicit Win32ListView(ListViewCallbacks callbacks) : callbacks_(std::move(callbacks)) {}
  // Unhooks the accessible name and notification routing while the window still exists, so the
  // parent stops routing to this object; if Create failed there is no window and nothing to undo.
  ~Win32ListView() override {
    if (!hwnd_) return;
    win32::ClearAccessibleName(hwnd_.get());
    win32::SetChildNotifications(hwnd_.get(), nullptr);
  }

  base::Error Create(HWND parent) {
    // Initializes the common controls' list-view class once per process, before the first
    // CreateWindowExW needs it.
    static std::once_flag once;
    std::call_once(once, [] {
      INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
      ::InitCommonControlsEx(&icc);
    });
    HWND hwnd = ::CreateWindowExW(
        WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 0, 0,
        0, parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return base::Errorf("kivo: creating a list view: %w", base::win::LastError());
    hwnd_.reset(hwnd);
    ::SendMessageW(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER,
                   LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    win32::SetChildNotifications(hwnd, this);
    subclass_.Attach(hwnd, [this](UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) {
      return Hook(msg, wparam, lparam, result);
    });
    return {};
  }

  NativeWindow Handle() const override { return hwnd_.get(); }
  void SetBounds(const Rect& px) override {
    ::SetWindowPos(hwnd_.get(), nullptr, px.x, px.y, px.width, px.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Does nothing, because column titles come from SetColumns rather than from window text.
  void SetText(std::string_view) override {}
  void SetEnabled(bool enabled) override { ::EnableWindow(hwnd_.get(), enabled ? TRUE : FALSE); }
  Size TextExtent(std::string_view, int) const override { return {}; }
  // Rebuilds the message font for the new DPI and rescales every stored column width; a repeated
  // DPI changes nothing.
  void SetDpi(int dpi) override {
    if (dpi == dpi_) return;
    dpi_ = dpi;
    font_.reset(win32::CreateMessageFont(dpi));
    ::SendMessageW(hwnd_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
    for (size_t i = 0; i < columns_.size(); ++i) {
      ::SendMessageW(hwnd_.get(), LVM_SETCOLUMNWIDTH, i, ScaleForDpi(columns_[i].width, dpi_));
    }
  }

  // Stores the columns so SetDpi can rescale them later, and inserts each one at its index. Widths
  // are scaled for the current DPI, or for 96 before SetDpi has run.
  void SetColumns(const std::vector<ListColumn>& columns) override {
    columns_ = columns;
    for (size_t i = 0; i < columns_.size(); ++i) {
      std::wstring title = base::Utf8ToWide(columns_[i].title);
      LVCOLUMNW col{};
      col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
      col.pszText = title.data();
      col.cx = ScaleForDpi(columns_[i].width, dpi_ ? dpi_ : 96);
      col.iSubItem = static_cast<int>(i);
      ::SendMessageW(hwnd_.get(), LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&col));
    }
  }

  void SetRowCount(int rows) override {
    // Keeps the scroll position; every shown row is drawn again.
    ::SendMessageW(hwnd_.get(), LVM_SETITEMCOUNT, rows, LVSICF_NOSCROLL);
    ::InvalidateRect(hwnd_.get(), nullptr, FALSE);
  }

  // First clears selection and focus on every row (index -1 means all rows), then selects, focuses
  // and scrolls to `row`; a negative row leaves nothing selected. The sends are synchronous, so
  // the LVN_ITEMCHANGED notifications they cause arrive while quiet_ is set and are not reported.
  void SetSelected(int row) override {
    quiet_ = true;
    LVITEMW clear{};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(hwnd_.get(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    if (row >= 0) {
      LVITEMW set{};
      set.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      set.state = LVIS_SELECTED | LVIS_FOCUSED;
      ::SendMessageW(hwnd_.get(), LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&set));
      ::SendMessageW(hwnd_.get(), LVM_ENSUREVISIBLE, row, FALSE);
    }
    quiet_ = false;
  }

  void SetAccessibleName(std::string_view name) override {
    std::wstring wide = base::Utf8ToWide(name);
    // Readers that take the window text find the name there too.
    ::SetWindowTextW(hwnd_.get(), wide.c_str());
    win32::SetAccessibleName(hwnd_.get(), wide);
  }
  void Focus() override { ::SetFocus(hwnd_.get()); }

  int ShownRowCount() const override {
    return static_cast<int>(::SendMessageW(hwnd_.get(), LVM_GETITEMCOUNT, 0, 0));
  }
  // On an owner-data control, LVM_GETITEMTEXTW triggers LVN_GETDISPINFOW, so this returns the text
  // that OnNotify gets from cell_text, cut to 511 characters.
  std::string ShownCellText(int row, int column) const override {
    wchar_t buf[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buf;
    item.cchTextMax = 512;
    ::SendMessageW(hwnd_.get(), LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return base::WideToUtf8(buf);
  }
  // Returns -1 when no row is selected.
  int ShownSelected() const override {
    return static_cast<int>(::SendMessageW(hwnd_.get(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  }
  // Asks for columns 0, 1, 2 and so on until LVM_GETCOLUMNW fails past the last one; each title is
  // cut to 255 characters.
  std::vector<std::string> ShownColumnTitles() const override {
    std::vector<std::string> titles;
    for (int i = 0;; ++i) {
      wchar_t buf[256] = {};
      LVCOLUMNW col{};
      col.mask = LVCF_TEXT;
      col.pszText = buf;
      col.cchTextMax = 256;
      if (!::SendMessageW(hwnd_.get(), LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&col))) break;
      titles.push_back(base::WideToUtf8(buf));
    }
    return titles;
  }

  bool OnCommand(WORD) override { return false; }

  bool OnNotify(NMHDR* header, LRESULT* result) override {
    switch (header->code) {
      case LVN_GETDISPINFOW: {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
        LVITEMW& item = info->item;
        // The control may ask only for image or state; only text is supplied here, and only into a
        // buffer the control provides.
        if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
          std::wstring text = base::Utf8ToWide(callbacks_.cell_text(item.iItem, item.iSubItem));
          // Leaves room for the terminator: with cchTextMax 260 and a 300-character cell, 259
          // characters and a NUL are written.
          const size_t n = std::min(text.size(), static_cast<size_t>(item.cchTextMax - 1));
          text.copy(item.pszText, n);
          item.pszText[n] = L'\0';
        }
        *result = 0;
        return true;
      }
      case LVN_ITEMCHANGED: {
        // A move reaches the control as "old row deselected" then "new row
        // selected": report the new row at once, and look again after a
        // deselection once the control is done (the user may have cleared
        // the selection).
        const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
        // Skips changes made by SetSelected and changes that do not touch the item state.
        if (!quiet_ && (change->uChanged & LVIF_STATE)) {
          if (change->uNewState & LVIS_SELECTED) {
            ReportSelection();
          } else if (change->uOldState & LVIS_SELECTED) {
            ::PostMessageW(hwnd_.get(), kCheckSelection, 0, 0);
          }
        }
        *result = 0;
        return true;
      }
      // Owner-data controls send this for a change to a range of rows instead of one
      // LVN_ITEMCHANGED per row.
      case LVN_ODSTATECHANGED:
        if (!quiet_) ReportSelection();
        *result = 0;
        return true;
      case NM_DBLCLK: {
        const auto* act = reinterpret_cast<NMITEMACTIVATE*>(header);
        // iItem is -1 for a double click below the last row, and that click is ignored.
        if (act->iItem >= 0 && callbacks_.on_double_click) callbacks_.on_double_click(act->iItem);
        *result = 0;
        return true;
      }
      case NM_SETFOCUS:
        if (callbacks_.on_focus) callbacks_.on_focus();
        *result = 0;
        return true;
      default:
        return false;
    }
  }

 private:
  // Reads the selection from the control rather than from the notification, so after the selection
  // is cleared the callback receives -1.
  void ReportSelection() {
    if (callbacks_.on_user_select) callbacks_.on_user_select(ShownSelected());
  }

  bool Hook(UINT msg, WPARAM wparam, LPARAM, LRESULT* result) {
    switch (msg) {
      // Posted after a deselection. By the time it arrives the control has finished the change, so
      // the selection read here is final.
      case kCheckSelection:
        ReportSelection();
        *result = 0;
        return true;
      case WM_KEYDOWN:
        // Keys that HandleKeyDown does not take go on to the control's own handling.
        if (!win32::HandleKeyDown(hwnd_.get(), wparam, callbacks_.on_key)) return false;
        *result = 0;
        return true;
      case WM_CHAR:
        // Also keeps typed letters from jumping to rows (a search box is the
        // way to find one).
        *result = 0;
        return true;
      // Asks a dialog-style loop to pass every key to the control instead of using Tab or Enter
      // for navigation.
      case WM_GETDLGCODE:
        *result = DLGC_WANTALLKEYS;
        return true;
      default:
        return false;
    }
  }

  ListViewCallbacks callbacks_;
  base::win::UniqueHwnd hwnd_;
  win32::ControlSubclass subclass_;
  base::win::UniqueGdiObject font_;
  // Widths as the caller gave them, rescaled on each DPI change.
  std::vector<ListColumn> columns_;
  int dpi_ = 0;
  bool quiet_ = false;
};

}  // namespace

base::Result<std::unique_ptr<NativeListView>> CreateNativeListView(NativeWindow parent, ListViewCallbacks callbacks) {
  auto l = std::make_unique<Win32ListView>(std::move(callbacks));
  // On failure the half-built object is destroyed here; its destructor returns early when no
  // window was made.
  if (base::Error err = l->Create(static_cast<HWND>(parent))) return base::Fail(err);
  return std::unique_ptr<NativeListView>(std::move(l));
}

}  // namespace orvane::kivo
