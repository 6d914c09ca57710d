/*
 * Finds the popup menu windows (class "#32768") of another process, reads what they hold, and
 * drives them with posted keystrokes the way a person would. Reading first asks ReadMenuItems for
 * the menu directly. If that fails, the reader DLL is hooked into the menu's thread, and the DLL
 * sends the items back as WM_COPYDATA to a message-only reply window; ReplyProc copies them into a
 * vector that the window's user data points at. The flat pre-order item list is rebuilt into a
 * tree, which can be searched by "a/b/c" paths or rendered as text. ChooseMenuItem walks a path
 * level by level: Down keys until the item is highlighted, Right to open a submenu, then Return on
 * the last item.
 */
#include "popup_menu.h"

#include <mutex>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "menu_wire.h"
#include "process.h"
#include "window_find.h"

namespace orvane::e2e::win32 {
namespace {

// The system's window class for popup menus; each open menu level is its own window of this class.
constexpr wchar_t kMenuClass[] = L"#32768";
constexpr wchar_t kReplyClass[] = L"OrvaneE2eMenuReply";
constexpr wchar_t kReaderDll[] = L"bin\\orvane_e2e_menu_reader.dll";
constexpr char kReaderHook[] = "OrvaneE2eMenuReaderHook";
// Limit for each message sent to a menu window. SMTO_ABORTIFHUNG also makes the send give up at
// once when that window's thread is hung.
constexpr UINT kReadTimeoutMs = 5000;
// How long CloseMenus waits for one level to go after each Escape before it looks again.
constexpr auto kEscapeRetry = std::chrono::milliseconds(500);

// Asks the menu window for its menu handle. Gives nullptr when the window does not answer in time
// or shows no menu.
HMENU MenuOf(HWND menu_window) {
  DWORD_PTR menu = 0;
  if (!::SendMessageTimeoutW(menu_window, kMnGetHmenu, 0, 0, SMTO_ABORTIFHUNG, kReadTimeoutMs, &menu)) return nullptr;
  return reinterpret_cast<HMENU>(menu);
}

// The reply window's procedure: WM_COPYDATA from the hook lands in the
// vector its user data points at.
LRESULT CALLBACK ReplyProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) noexcept {
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    auto* out = reinterpret_cast<std::vector<uint8_t>*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Only a reply carrying kMenuReplyTag fills the vector. Anything else leaves it untouched and
    // is answered FALSE.
    if (out && cds->dwData == kMenuReplyTag) {
      const auto* p = static_cast<const uint8_t*>(cds->lpData);
      out->assign(p, p + cds->cbData);
      return TRUE;
    }
    return FALSE;
  }
  return ::DefWindowProcW(hwnd, msg, wparam, lparam);
}

// Lets ScopedHandle remove the hook when ReadThroughHook returns, on every path.
struct HookTraits {
  using Handle = HHOOK;
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { ::UnhookWindowsHookEx(h); }
};
using UniqueHook = base::win::ScopedHandle<HookTraits>;

// Reads the menu inside its own process through the reader DLL.
base::Result<std::vector<RawMenuItem>> ReadThroughHook(HWND menu_window) {
  // The reply class is registered once per process and reused by each later read.
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ReplyProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kReplyClass;
    ::RegisterClassW(&wc);
  });
  std::wstring dll_path = BuildTreePath(kReaderDll);
  // The DLL is loaded here so that its hook procedure's address and module handle can be given to
  // SetWindowsHookExW. The system then loads the same DLL into the menu's process.
  base::win::UniqueHmodule dll(::LoadLibraryW(dll_path.c_str()));
  if (!dll) {
    return base::Fail(base::Errorf("e2e: loading the menu reader %q: %w", base::WideToUtf8(dll_path),
                                   base::win::LastError()));
  }
  auto hook_proc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(::GetProcAddress(dll.get(), kReaderHook)));
  if (!hook_proc) return base::Fail(base::Error("e2e: the menu reader DLL has no hook procedure"));
  // Message-only and owned by this thread: the hook's reply arrives while
  // this thread waits in SendMessageTimeout below.
  base::win::UniqueHwnd reply(::CreateWindowExW(0, kReplyClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                                ::GetModuleHandleW(nullptr), nullptr));
  if (!reply) return base::Fail(base::Errorf("e2e: creating the reply window: %w", base::win::LastError()));
  std::vector<uint8_t> bytes;
  ::SetWindowLongPtrW(reply.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&bytes));
  DWORD thread = ::GetWindowThreadProcessId(menu_window, nullptr);
  // Hooks only the thread that owns the menu window, so the registered message sent next passes
  // through the DLL's hook inside that process.
  UniqueHook hook(::SetWindowsHookExW(WH_CALLWNDPROC, hook_proc, dll.get(), thread));
  if (!hook) return base::Fail(base::Errorf("e2e: SetWindowsHookEx: %w", base::win::LastError()));
  DWORD_PTR ignored = 0;
  // RegisterWindowMessageW gives the same number for the same name in every process, so the hook
  // recognises this message. The reply window's handle travels in wParam.
  if (!::SendMessageTimeoutW(menu_window, ::RegisterWindowMessageW(kReadMenuMessage),
                             reinterpret_cast<WPARAM>(reply.get()), 0, SMTO_ABORTIFHUNG, kReadTimeoutMs, &ignored)) {
    return base::Fail(base::Errorf("e2e: the menu window did not answer: %w", base::win::LastError()));
  }
  // Empty means no tagged WM_COPYDATA arrived while the send was pending.
  if (bytes.empty()) return base::Fail(base::Error("e2e: the menu reader could not read the menu"));
  auto items = DecodeMenuItems(bytes.data(), bytes.size());
  if (!items) return base::Fail(base::Error("e2e: the menu reader's answer is malformed"));
  return *items;
}

// A separator keeps empty text. An item counts as disabled when either MFS_DISABLED or MFS_GRAYED
// is set.
MenuItem Convert(const RawMenuItem& raw) {
  MenuItem m;
  m.separator = (raw.type & MFT_SEPARATOR) != 0;
  if (!m.separator) m.text = base::WideToUtf8(raw.text);
  m.id = raw.id;
  m.enabled = !(raw.state & (MFS_DISABLED | MFS_GRAYED));
  m.checked = (raw.state & MFS_CHECKED) != 0;
  m.radio = (raw.type & MFT_RADIOCHECK) != 0;
  m.default_item = (raw.state & MFS_DEFAULT) != 0;
  m.highlighted = (raw.state & MFS_HILITE) != 0;
  m.owner_draw = (raw.type & MFT_OWNERDRAW) != 0;
  m.has_submenu = raw.submenu != 0;
  m.submenu_handle = raw.submenu;
  return m;
}

// Rebuilds the tree from the pre-order list; gives the index after the
// items of `depth`.
size_t BuildLevel(const std::vector<RawMenuItem>& raw, size_t i, uint32_t depth, std::vector<MenuItem>& out) {
  while (i < raw.size() && raw[i].depth == depth) {
    out.push_back(Convert(raw[i]));
    ++i;
    if (i < raw.size() && raw[i].depth == depth + 1) i = BuildLevel(raw, i, depth + 1, out.back().submenu);
  }
  return i;
}

// Indents two spaces per level and writes "----" for a separator. Flags follow in brackets with
// the leading space dropped, e.g. a checked default item one level down gives "  Open [checked
// default]".
void Describe(const std::vector<MenuItem>& items, int indent, std::string& out) {
  for (const auto& it : items) {
    out.append(static_cast<size_t>(indent) * 2, ' ');
    out += it.separator ? "----" : it.text;
    std::string flags;
    if (!it.separator && !it.enabled) flags += " disabled";
    if (it.checked) flags += it.radio ? " radio-checked" : " checked";
    if (it.default_item) flags += " default";
    if (it.highlighted) flags += " highlighted";
    if (it.has_submenu) flags += " submenu";
    if (!flags.empty()) out += " [" + flags.substr(1) + "]";
    out += '\n';
    Describe(it.submenu, indent + 1, out);
  }
}

// "File/Open" gives {"File","Open"}, "" gives {""}, and "a//b" gives {"a","","b"}. There is no
// escaping, so an item whose text holds '/' cannot be named.
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t slash; (slash = path.find('/', start)) != std::string_view::npos; start = slash + 1) {
    parts.emplace_back(path.substr(start, slash - start));
  }
  parts.emplace_back(path.substr(start));
  return parts;
}

// lParam carries a repeat count of 1 and the scan code in bits 16–23. The key-up also sets bits 30
// and 31 (previous state down, key being released). The keys are posted into the menu thread's
// queue, not sent.
void PostKey(HWND window, UINT vk) {
  UINT scan = ::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
  ::PostMessageW(window, WM_KEYDOWN, vk, 1 | static_cast<LPARAM>(scan) << 16);
  ::PostMessageW(window, WM_KEYUP, vk, 1 | static_cast<LPARAM>(scan) << 16 | 0xC0000000LL);
}

// -1 when no item is highlighted, e.g. right after the menu opens.
int HighlightedIndex(const std::vector<MenuItem>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].highlighted) return static_cast<int>(i);
  }
  return -1;
}

// Moves the highlight of the menu in `window` to `target` with arrow keys.
base::Error Highlight(HWND window, int target, std::chrono::milliseconds timeout) {
  auto items = ReadPopupMenu(window);
  if (!items) return items.error();
  // Each press moves the highlight (separators are skipped, the selection
  // wraps), so one round through the menu always reaches the target.
  for (size_t presses = 0; presses <= items->size(); ++presses) {
    int now = HighlightedIndex(*items);
    if (now == target) return {};
    PostKey(window, VK_DOWN);
    base::Error read_err;
    // Rereads the menu until the highlighted index differs from `now`. A failed read ends the
    // polling at once, and its error is returned instead of a timeout.
    auto moved = PollUntil(timeout, "the menu highlight to move after the Down key", [&] {
      auto again = ReadPopupMenu(window);
      if (!again) {
        read_err = again.error();
        return true;
      }
      if (HighlightedIndex(*again) == now) return false;
      *items = std::move(*again);
      return true;
    });
    if (read_err) return read_err;
    if (!moved) return TimedOut(moved);
  }
  return base::Error(base::Sprintf("e2e: the Down key never reached item %d", target));
}

// The last item of `items` with `text` (separators never match), or -1.
int IndexOf(const std::vector<MenuItem>& items, std::string_view text) {
  int index = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].separator && items[i].text == text) index = static_cast<int>(i);
  }
  return index;
}

// The error lists the whole level so that a failing test shows which items exist; its kind is
// kNotExist.
base::Error NoItem(std::string_view text, const std::vector<MenuItem>& level) {
  return base::Error(base::Sprintf("e2e: no menu item %q; the menu holds:\n%s", text, DescribeMenu(level)),
                     base::ErrorKind::kNotExist);
}

}  // namespace

std::string DescribeMenu(const std::vector<MenuItem>& items) {
  std::string out;
  Describe(items, 0, out);
  return out;
}

std::vector<HWND> OpenMenuWindows(DWORD pid) {
  // A popup being torn down is still listed for a moment but no longer
  // answers with a menu.
  std::vector<HWND> open = FindWindowsOf(pid, kMenuClass, true);
  // A window whose menu handle cannot be read is dropped.
  std::erase_if(open, [](HWND w) { return MenuOf(w) == nullptr; });
  return open;
}

base::Result<HWND> WaitForPopupMenu(DWORD pid, std::chrono::milliseconds timeout) {
  HWND root = nullptr;
  auto waited = PollUntil(timeout, base::Sprintf("a popup menu of process %d", static_cast<int>(pid)), [&] {
    auto windows = OpenMenuWindows(pid);
    // The outermost is the one opened first, thus the lowest in z-order.
    if (!windows.empty()) root = windows.back();
    return root != nullptr;
  });
  if (!waited) return base::Fail(TimedOut(waited));
  return root;
}

base::Result<std::vector<MenuItem>> ReadPopupMenu(HWND menu_window) {
  HMENU menu = MenuOf(menu_window);
  if (!menu) return base::Fail(base::Error("e2e: the window shows no menu (MN_GETHMENU gave none)"));
  std::vector<RawMenuItem> raw;
  // The direct read is tried first; the hook is only the fallback.
  if (auto direct = ReadMenuItems(menu)) {
    raw = std::move(*direct);  // Windows: menus are readable across processes
  } else {
    auto hooked = ReadThroughHook(menu_window);
    if (!hooked) return base::Fail(hooked.error());
    raw = std::move(*hooked);
  }
  std::vector<MenuItem> items;
  BuildLevel(raw, 0, 0, items);
  return items;
}

// Walks one level per path part, and each later part is looked up in the submenu of the item found
// before it. The pointer returned points into `menu` and is valid only while `menu` lives.
base::Result<const MenuItem*> FindMenuItem(const std::vector<MenuItem>& menu, std::string_view path) {
  const std::vector<MenuItem>* level = &menu;
  const MenuItem* found = nullptr;
  for (const std::string& text : SplitPath(path)) {
    int index = IndexOf(*level, text);
    if (index < 0) return base::Fail(NoItem(text, *level));
    found = &(*level)[static_cast<size_t>(index)];
    level = &found->submenu;
  }
  if (!found) return base::Fail(base::Error("e2e: empty menu path", base::ErrorKind::kInvalidArgument));
  return found;
}

base::Error ChooseMenuItem(DWORD pid, std::string_view path, std::chrono::milliseconds timeout) {
  return ChooseMenuItem(pid, SplitPath(path), timeout);
}

// Each level is read anew from its own window, so the checks see the menu's current state.
base::Error ChooseMenuItem(DWORD pid, const std::vector<std::string>& path, std::chrono::milliseconds timeout) {
  if (path.empty()) return base::Error("e2e: empty menu path", base::ErrorKind::kInvalidArgument);
  auto root = WaitForPopupMenu(pid, timeout);
  if (!root) return root.error();
  HWND window = *root;
  for (size_t level = 0; level < path.size(); ++level) {
    auto items = ReadPopupMenu(window);
    if (!items) return items.error();
    int index = IndexOf(*items, path[level]);
    if (index < 0) return NoItem(path[level], *items);
    const MenuItem& item = (*items)[static_cast<size_t>(index)];
    bool last = level + 1 == path.size();
    if (!item.enabled) {
      return base::Error(base::Sprintf("e2e: menu item %q is disabled", item.text), base::ErrorKind::kInvalidArgument);
    }
    // Only the last part may lack a submenu, and every earlier part must have one. Either mismatch
    // is reported as an invalid argument.
    if (last == item.has_submenu) {
      return base::Error(base::Sprintf(last ? "e2e: menu item %q opens a submenu" : "e2e: menu item %q has no submenu",
                                       item.text),
                         base::ErrorKind::kInvalidArgument);
    }
    // Return and Right act on the highlighted item, so the target must be highlighted first.
    if (base::Error err = Highlight(window, index, timeout)) return err;
    if (last) {
      PostKey(window, VK_RETURN);
      // Choosing counts as done once no menu window of the process remains.
      auto closed = PollUntil(timeout, base::Sprintf("the menu to close after choosing %q", item.text),
                              [&] { return OpenMenuWindows(pid).empty(); });
      return closed ? base::Error() : TimedOut(closed);
    }
    PostKey(window, VK_RIGHT);
    HWND sub = nullptr;
    auto opened = PollUntil(timeout, base::Sprintf("the submenu of %q to open", item.text), [&] {
      for (HWND w : OpenMenuWindows(pid)) {
        // The submenu's window is the one whose menu handle equals the handle recorded when its
        // parent item was read.
        if (reinterpret_cast<uint64_t>(MenuOf(w)) == item.submenu_handle) sub = w;
      }
      return sub != nullptr;
    });
    if (!opened) return TimedOut(opened);
    window = sub;
  }
  return {};
}

// Each outer round posts one Escape and then waits up to kEscapeRetry for the number of open
// levels to drop. It returns false to keep going until no level is left or `timeout` passes.
base::Error CloseMenus(DWORD pid, std::chrono::milliseconds timeout) {
  auto closed = PollUntil(timeout, base::Sprintf("the menus of process %d to close on Escape", static_cast<int>(pid)), [&] {
    auto open = OpenMenuWindows(pid);
    if (open.empty()) return true;
    // Escape closes the innermost level; the menu loop takes keys from the
    // thread's queue whichever of its windows they are posted to. A window
    // torn down meanwhile drops the key, so a level that stays open gets
    // another one on the next look.
    PostKey(open.front(), VK_ESCAPE);
    size_t before = open.size();
    (void)PollUntil(kEscapeRetry, "a menu level to close after Escape", [&] { return OpenMenuWindows(pid).size() < before; });
    return false;
  });
  return closed ? base::Error() : TimedOut(closed);
}

}  // namespace orvane::e2e::win32
