/*
 * Runs a window of the shell's tray class on its own thread, so programs' Shell_NotifyIconW calls
 * arrive here as WM_COPYDATA; each call is decoded, applied to a list of icons and logged. Start
 * creates the thread and waits on a promise until the window exists or creation failed, and the
 * destructor closes the window and joins the thread. HandleCall runs on that thread under mu_ and
 * signals changed_, which WaitForIcon and WaitForNoIcon wait on from test threads. Post and the
 * click helpers send the icon's callback message back to its owner, encoded by the icon's current
 * version. RestartShell empties the list and broadcasts TaskbarCreated.
 */
#include "tray_shell.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <future>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "window_find.h"

namespace orvane::e2e::win32 {
namespace {

constexpr wchar_t kTrayClass[] = L"Shell_TrayWnd";

// What Wine's Shell_NotifyIconW puts in WM_COPYDATA (dwData is the NIM_*
// message): this header, then for NIF_ICON the mask and colour bits.
struct WineNotifyData {
  // A 32-bit window handle; HandleCall widens it with sign extension through LONG_PTR, and zero
  // means the sending window is used instead.
  LONG hwnd;
  UINT id;
  UINT flags;
  UINT callback_message;
  WCHAR tip[128];
  DWORD state;
  DWORD state_mask;
  WCHAR info[256];
  // The balloon timeout for add and modify, or the requested version for NIM_SETVERSION;
  // HandleCall reads it both ways.
  UINT timeout_or_version;
  WCHAR info_title[64];
  DWORD info_flags;
  GUID guid;
  // The picture header, read only with NIF_ICON; the mask and colour bits follow this struct in
  // the same buffer.
  UINT width;
  UINT height;
  UINT planes;
  UINT bpp;
};
// HandleCall copies exactly this many bytes and treats everything after them as picture bits, so
// this size must match what the sender writes.
static_assert(sizeof(WineNotifyData) == 960, "the layout Wine 8 sends");

// The fixed buffers need not end in a NUL; wcsnlen stops at cap, so a full buffer converts all cap
// characters.
std::string Text(const WCHAR* s, size_t cap) { return base::WideToUtf8(std::wstring_view(s, wcsnlen(s, cap))); }

bool SameIcon(const ShellIcon& icon, const WineNotifyData& d, HWND owner) {
  // The shell identifies an icon by its GUID when the call names one, else
  // by window and number.
  if (d.flags & NIF_GUID) return icon.has_guid && IsEqualGUID(icon.guid, d.guid);
  // A call without a GUID never matches an icon that has one, and the reverse also holds, so one
  // window and id can be held twice if added both ways.
  return !icon.has_guid && icon.owner == owner && icon.id == d.id;
}

std::string DescribeIcons(const std::vector<ShellIcon>& icons) {
  std::string out;
  for (const auto& i : icons) {
    out += base::Sprintf("\n  process %d, id %d, tool tip %q%s", static_cast<int>(i.owner_pid), static_cast<int>(i.id),
                         i.tool_tip, i.hidden ? " (hidden)" : "");
  }
  // The leading space keeps the "it holds:" message readable when the list is empty.
  return out.empty() ? " none" : out;
}

}  // namespace

base::Result<std::unique_ptr<StandInTray>> StandInTray::Start() {
  std::unique_ptr<StandInTray> tray(new StandInTray());
  // This is the click point near the bottom-right corner, for example (1880, 1060) on a 1920x1080
  // screen; Post moves the cursor here and encodes it for version 4.
  tray->anchor_ = {::GetSystemMetrics(SM_CXSCREEN) - 40, ::GetSystemMetrics(SM_CYSCREEN) - 20};
  std::promise<base::Error> started;
  auto done = started.get_future();
  // started lives in this frame; Run sets it only before its message loop, and this function
  // blocks on done until then, so the reference never dangles.
  tray->thread_ = std::jthread([raw = tray.get(), &started] { raw->Run(started); });
  if (base::Error err = done.get()) {
    // On failure Run has already returned, so the join is quick; tray is then destroyed with hwnd_
    // still null.
    tray->thread_.join();
    return base::Fail(err);
  }
  return tray;
}

void StandInTray::Run(std::promise<base::Error>& started) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = kTrayClass;
  if (!::RegisterClassW(&wc)) {
    started.set_value(base::Errorf("e2e: registering the stand-in tray class: %w", base::win::LastError()));
    return;
  }
  // Topmost: FindWindow walks the z-order from the top, so the programs'
  // Shell_NotifyIconW finds this window before explorer's.
  HWND hwnd = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kTrayClass, L"", WS_POPUP, 0, 0,
                                0, 0, nullptr, nullptr, wc.hInstance, this);
  if (!hwnd) {
    started.set_value(base::Errorf("e2e: creating the stand-in tray window: %w", base::win::LastError()));
    ::UnregisterClassW(kTrayClass, wc.hInstance);
    return;
  }
  // hwnd_ is set before the promise resolves, so once Start has returned the destructor can always
  // post WM_CLOSE.
  hwnd_ = hwnd;
  started.set_value({});
  MSG msg;
  // GetMessageW returns 0 after WM_QUIT and -1 on error; either ends the loop.
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  ::UnregisterClassW(kTrayClass, wc.hInstance);
}

StandInTray::~StandInTray() {
  // WM_CLOSE goes to DefWindowProcW, which destroys the window; WM_DESTROY then posts WM_QUIT, so
  // the join below returns.
  if (hwnd_) ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  if (thread_.joinable()) thread_.join();
}

LRESULT CALLBACK StandInTray::WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) noexcept {
  // Messages that arrive before this one read a null self, which WM_COPYDATA checks and refuses.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<StandInTray*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_COPYDATA:
      if (!self) return FALSE;
      // No exception may leave the window procedure; anything HandleCall throws, such as an
      // allocation failure, reports the call as refused.
      try {
        // wparam carries the sending window, which HandleCall uses when the data names none.
        return self->HandleCall(reinterpret_cast<HWND>(wparam), *reinterpret_cast<const COPYDATASTRUCT*>(lparam));
      } catch (...) {
        return FALSE;
      }
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

bool StandInTray::HandleCall(HWND sender, const COPYDATASTRUCT& cds) {
  // A shorter buffer cannot hold the header, and a dwData above NIM_SETVERSION is no shell call;
  // these refusals are not logged in calls_.
  if (cds.cbData < sizeof(WineNotifyData) || cds.dwData > NIM_SETVERSION) return false;
  WineNotifyData d;
  std::memcpy(&d, cds.lpData, sizeof d);
  HWND owner = reinterpret_cast<HWND>(static_cast<LONG_PTR>(d.hwnd));
  if (!owner) owner = sender;
  // owner_pid is resolved before the lock is taken; for a window that is already gone it is 0.
  ShellCall call{static_cast<uint32_t>(cds.dwData), d.flags, owner, ProcessOf(owner), false};

  std::lock_guard lock(mu_);
  auto it = std::find_if(icons_.begin(), icons_.end(), [&](const ShellIcon& i) { return SameIcon(i, d, owner); });
  bool exists = it != icons_.end();
  switch (call.message) {
    case NIM_ADD:
      // A second NIM_ADD for a known icon is refused and changes nothing.
      if (exists) break;
      icons_.emplace_back();
      it = std::prev(icons_.end());
      it->has_guid = (d.flags & NIF_GUID) != 0;
      if (it->has_guid) it->guid = d.guid;
      call.accepted = true;
      break;
    case NIM_MODIFY:
    case NIM_SETFOCUS:
      // An accepted modify goes on to the shared update below; NIM_SETFOCUS only reports whether
      // the icon exists.
      call.accepted = exists;
      break;
    case NIM_DELETE:
      if (exists) icons_.erase(it);
      call.accepted = exists;
      break;
    case NIM_SETVERSION:
      // A version above NOTIFYICON_VERSION_4, or an unknown icon, leaves the stored version as it
      // was.
      if (exists && d.timeout_or_version <= NOTIFYICON_VERSION_4) {
        it->version = d.timeout_or_version;
        call.accepted = true;
      }
      break;
  }
  // Add and modify share these updates, so a new icon gets its owner and id, and any field whose
  // flag is absent keeps its previous value.
  if (call.accepted && (call.message == NIM_ADD || call.message == NIM_MODIFY)) {
    ShellIcon& icon = *it;
    icon.owner = owner;
    icon.owner_pid = call.owner_pid;
    icon.id = d.id;
    if (d.flags & NIF_MESSAGE) icon.callback_message = d.callback_message;
    if (d.flags & NIF_TIP) {
      icon.tool_tip = Text(d.tip, std::size(d.tip));
      icon.show_tip = (d.flags & NIF_SHOWTIP) != 0;
    }
    if (d.flags & NIF_STATE) {
      DWORD state = icon.hidden ? NIS_HIDDEN : 0;
      // Only the bits in state_mask change: state NIS_HIDDEN with mask 0 leaves the icon as it
      // was, while state 0 with mask NIS_HIDDEN shows it.
      state = (state & ~d.state_mask) | (d.state & d.state_mask);
      icon.hidden = (state & NIS_HIDDEN) != 0;
    }
    if (d.flags & NIF_ICON) {
      // All bytes past the header are kept as they are; a 1000-byte message, for example, gives 40
      // bytes of mask and colour data.
      const auto* bits = static_cast<const uint8_t*>(cds.lpData) + sizeof d;
      icon.picture = ShellPicture{static_cast<int>(d.width), static_cast<int>(d.height), static_cast<int>(d.planes),
                                  static_cast<int>(d.bpp),
                                  std::vector<uint8_t>(bits, bits + (cds.cbData - sizeof d))};
      // The count lets tests see an update even when the bits repeat.
      ++icon.pictures_set;
    }
    if (d.flags & NIF_INFO) {
      ShellBalloon b{Text(d.info_title, std::size(d.info_title)), Text(d.info, std::size(d.info)), d.info_flags,
                     d.timeout_or_version};
      // An empty title and text replaces the stored balloon but is not counted as shown.
      if (!b.title.empty() || !b.text.empty()) ++icon.balloons_shown;
      icon.balloon = std::move(b);
    }
  }
  // Every call that passed the size and message check is logged, whether accepted or not, before
  // waiters are woken.
  calls_.push_back(call);
  changed_.notify_all();
  return call.accepted;
}

std::vector<ShellIcon> StandInTray::Icons() const {
  std::lock_guard lock(mu_);
  // Returns a copy, so callers read a snapshot without holding mu_.
  return icons_;
}

std::vector<ShellCall> StandInTray::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

base::Result<ShellIcon> StandInTray::WaitForIcon(DWORD pid, std::function<bool(const ShellIcon&)> ready,
                                                 std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  std::optional<ShellIcon> found;
  // The predicate runs under mu_, first at once and then after each notify; ready must not call
  // back into this object, because mu_ is held.
  bool ok = changed_.wait_for(lock, timeout, [&] {
    for (const auto& i : icons_) {
      if (i.owner_pid == pid && (!ready || ready(i))) {
        found = i;
        return true;
      }
    }
    return false;
  });
  // icons_ is read for the message while the lock is still held.
  if (!ok) {
    return base::Fail(base::Error(base::Sprintf("e2e: the tray holds no matching icon of process %d after %v; it holds:%s",
                                                static_cast<int>(pid), timeout, DescribeIcons(icons_)),
                                  base::ErrorKind::kTimeout));
  }
  return *found;
}

base::Error StandInTray::WaitForNoIcon(DWORD pid, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  bool ok = changed_.wait_for(lock, timeout, [&] {
    // This is true at once if the process never had an icon.
    return std::none_of(icons_.begin(), icons_.end(), [&](const ShellIcon& i) { return i.owner_pid == pid; });
  });
  if (ok) return {};
  return base::Error(base::Sprintf("e2e: process %d still has an icon in the tray after %v", static_cast<int>(pid), timeout),
                     base::ErrorKind::kTimeout);
}

base::Error StandInTray::Post(const ShellIcon& target, std::initializer_list<UINT> events) const {
  // The shell encodes clicks by what it knows of the icon now (a program
  // may have set another version since the snapshot was taken).
  ShellIcon icon;
  {
    std::lock_guard lock(mu_);
    // This applies the same identity rule as SameIcon to the caller's copy of the icon.
    auto it = std::find_if(icons_.begin(), icons_.end(), [&](const ShellIcon& i) {
      return target.has_guid ? i.has_guid && IsEqualGUID(i.guid, target.guid)
                             : !i.has_guid && i.owner == target.owner && i.id == target.id;
    });
    if (it == icons_.end()) return base::Error("e2e: the tray no longer holds the icon", base::ErrorKind::kNotExist);
    icon = *it;
  }
  if (!icon.callback_message) return base::Error("e2e: the icon has no callback message", base::ErrorKind::kInvalidArgument);
  // Before version 4 the program reads the click point from the cursor.
  ::SetCursorPos(anchor_.x, anchor_.y);
  for (UINT event : events) {
    WPARAM wparam;
    LPARAM lparam;
    // Version 4 puts the point in wparam and the event plus id in lparam; with anchor (1880,
    // 1060), id 1 and WM_RBUTTONUP, wparam is 0x04240758 and lparam is 0x00010205.
    if (icon.version >= NOTIFYICON_VERSION_4) {
      wparam = MAKEWPARAM(anchor_.x, anchor_.y);
      lparam = MAKELPARAM(event, icon.id);
    } else {
      wparam = icon.id;
      lparam = event;
    }
    // The message is posted rather than sent, so a busy program cannot block the test; an error
    // skips the remaining events.
    if (!::PostMessageW(icon.owner, icon.callback_message, wparam, lparam)) {
      return base::Errorf("e2e: posting the icon's callback message: %w", base::win::LastError());
    }
  }
  return {};
}

base::Error StandInTray::RightClick(const ShellIcon& icon) const {
  // From NOTIFYICON_VERSION on, WM_CONTEXTMENU follows the button release.
  if (icon.version >= NOTIFYICON_VERSION) return Post(icon, {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU});
  return Post(icon, {WM_RBUTTONDOWN, WM_RBUTTONUP});
}

base::Error StandInTray::LeftClick(const ShellIcon& icon) const {
  // From NOTIFYICON_VERSION on, NIN_SELECT follows the button release.
  if (icon.version >= NOTIFYICON_VERSION) return Post(icon, {WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT});
  return Post(icon, {WM_LBUTTONDOWN, WM_LBUTTONUP});
}

base::Error StandInTray::BalloonClick(const ShellIcon& icon) const { return Post(icon, {NIN_BALLOONUSERCLICK}); }

base::Error StandInTray::RestartShell() {
  {
    std::lock_guard lock(mu_);
    // The list is cleared before the broadcast, so programs that add their icons again on
    // TaskbarCreated start from an empty list and waiters see fresh NIM_ADD calls.
    icons_.clear();
    changed_.notify_all();
  }
  UINT msg = ::RegisterWindowMessageW(L"TaskbarCreated");
  if (!msg) return base::Errorf("e2e: RegisterWindowMessage(TaskbarCreated): %w", base::win::LastError());
  // Posted, as a shell does: a hung program must not stop the broadcast.
  if (!::PostMessageW(HWND_BROADCAST, msg, 0, 0)) {
    return base::Errorf("e2e: broadcasting TaskbarCreated: %w", base::win::LastError());
  }
  return {};
}

}  // namespace orvane::e2e::win32
