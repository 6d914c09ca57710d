// Opens a real tray popup menu built with the toolkit and holds it open for a
// screenshot (scripts/kivo-screenshot drives it).
//
// Protocol on the standard streams: the program prints "ready" once the
// popup has painted its owner-drawn entry; a line "close" (or the end of
// standard input) dismisses the menu; then it prints "closed" and exits 0.
// A menu left open for kSafetyTimeout is dismissed anyway.
//
//   kivo_menu_picture.exe [x y]   position of the popup (default 40 40)
#include "base/win/windows_lean.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "badge_item.h"
#include "base/error.h"
#include "base/win/scoped_handle.h"
#include "kivo/action.h"
#include "kivo/main_window.h"
#include "kivo/menu.h"
#include "kivo/notify_icon.h"

namespace orvane::kivo {
namespace {

// Messages of the closer window. Posted messages are dispatched by the
// popup's own loop, which is how another thread reaches into it.
constexpr UINT kDrawn = WM_APP + 10;
constexpr UINT kClose = WM_APP + 11;
constexpr UINT_PTR kSafetyTimer = 1;
constexpr UINT kSafetyTimeout = 60'000;  // ms

LRESULT CALLBACK CloserProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) noexcept {
  switch (msg) {
    case kDrawn:
      std::fputs("ready\n", stdout);
      std::fflush(stdout);
      return 0;
    case kClose:
    case WM_TIMER:
      // EndMenu acts on the calling thread's menu: this runs on the UI thread.
      ::EndMenu();
      return 0;
    default:
      return ::DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

base::Result<HWND> CreateCloser() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CloserProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KivoMenuPictureCloser";
  if (!::RegisterClassW(&wc)) return base::Fail(base::Error("RegisterClass failed"));
  HWND hwnd = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  if (!hwnd) return base::Fail(base::Error("CreateWindowEx failed"));
  return hwnd;
}

// Builds the menu; stops at the first error.
base::Error Populate(Menu& root, std::shared_ptr<testing::BadgeItem> badge, IconPtr image) {
  ActionList& list = root.Actions();
  auto add = [&](ActionList& to, const char* text) -> base::Result<ActionPtr> {
    ActionPtr a = NewAction();
    if (base::Error err = a->SetText(text)) return base::Fail(err);
    if (base::Error err = to.Add(a)) return base::Fail(err);
    return a;
  };
  auto sep = [&] { return list.Add(NewSeparatorAction()); };

  auto account = add(list, "Jane Doe");
  if (!account) return account.error();
  (*account)->SetOwnerDraw(std::move(badge));
  if (base::Error err = sep()) return err;

  auto status = add(list, "This device: desk-01 (100.64.0.7)");
  if (!status) return status.error();
  if (base::Error err = (*status)->SetEnabled(false)) return err;
  auto connect = add(list, "&Connect");
  if (!connect) return connect.error();
  if (base::Error err = (*connect)->SetImage(image)) return err;
  auto disconnect = add(list, "&Disconnect");
  if (!disconnect) return disconnect.error();
  if (base::Error err = (*disconnect)->SetVisible(false)) return err;
  if (base::Error err = sep()) return err;

  // The submenu goes with its item when the root menu is disposed.
  auto made = NewMenu();
  if (!made) return made.error();
  MenuPtr devices = *made;
  for (const char* name : {"My devices", "desk-02 (100.64.0.8)", "phone (100.64.0.9)"}) {
    if (auto d = add(devices->Actions(), name); !d) return d.error();
  }
  ActionPtr devices_item = NewMenuAction(devices);
  if (base::Error err = devices_item->SetText("&Network devices")) return err;
  if (base::Error err = list.Add(devices_item)) return err;
  if (base::Error err = sep()) return err;

  // A radio run: checking "alpha" takes the mark from "None".
  std::vector<ActionPtr> run;
  for (const char* name : {"&None", "alpha (100.64.0.2)", "beta (100.64.0.3)"}) {
    auto a = add(list, name);
    if (!a) return a.error();
    if (base::Error err = (*a)->SetCheckable(true)) return err;
    if (base::Error err = (*a)->SetExclusive(true)) return err;
    run.push_back(*a);
  }
  if (base::Error err = run[0]->SetChecked(true)) return err;
  if (base::Error err = run[1]->SetChecked(true)) return err;
  if (base::Error err = sep()) return err;

  auto incoming = add(list, "Allow &incoming connections");
  if (!incoming) return incoming.error();
  if (base::Error err = (*incoming)->SetCheckable(true)) return err;
  if (base::Error err = (*incoming)->SetChecked(true)) return err;
  auto dns = add(list, "Use Orvane &DNS");
  if (!dns) return dns.error();
  if (base::Error err = (*dns)->SetCheckable(true)) return err;
  if (base::Error err = sep()) return err;
  if (auto exit = add(list, "E&xit"); !exit) return exit.error();
  return {};
}

int Report(const char* what, const base::Error& err) {
  std::fprintf(stderr, "kivo_menu_picture: %s: %s\n", what, err.message().c_str());
  return 1;
}

int Run(int x, int y) {
  auto mw = NewMainWindow("kivo menu picture");
  if (!mw) return Report("main window", mw.error());
  auto ni = NewNotifyIconWithGUID(*ParseGuid("{2E7C55B1-93A4-4C70-8A1F-6C0D2B9E4F31}"));
  if (!ni) return Report("notify icon", ni.error());
  auto image = Icon::FromResource(1);
  if (!image) return Report("icon", image.error());
  if (base::Error err = (*ni)->SetIcon(*image)) return Report("tray icon", err);
  if (base::Error err = (*ni)->SetVisible(true)) return Report("tray icon", err);
  auto closer = CreateCloser();
  if (!closer) return Report("closer", closer.error());
  base::win::UniqueHwnd closer_owner(*closer);

  auto badge = std::make_shared<testing::BadgeItem>("JD", "Jane Doe", "jane@example.com", 0xFF2F6FDE);
  bool announced = false;
  badge->OnDrawn([&] {
    if (!std::exchange(announced, true)) ::PostMessageW(*closer, kDrawn, 0, 0);
  });
  if (base::Error err = Populate((*ni)->ContextMenu(), badge, *image)) return Report("menu", err);

  // Detached: it blocks in a read of standard input, which nothing can
  // interrupt portably under Wine; it only posts, and process exit ends it.
  std::thread input([hwnd = *closer] {
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
      if (std::strncmp(line, "close", 5) == 0) break;
    }
    ::PostMessageW(hwnd, kClose, 0, 0);
  });
  input.detach();
  ::SetTimer(*closer, kSafetyTimer, kSafetyTimeout, nullptr);

  // The tray's own right-click path: SetForegroundWindow, TrackPopupMenuEx
  // with 0x4100, the empty message afterwards.
  (*mw)->Synchronize([&] {
    (*ni)->HandleContextMenuRequest(x, y);
    std::fputs("closed\n", stdout);
    std::fflush(stdout);
    Exit(0);
  });
  int code = (*mw)->Run();
  if (base::Error err = (*ni)->Dispose()) return Report("dispose", err);
  return code;
}

}  // namespace
}  // namespace orvane::kivo

int main(int argc, char** argv) {
  int x = argc >= 3 ? std::atoi(argv[1]) : 40;
  int y = argc >= 3 ? std::atoi(argv[2]) : 40;
  return orvane::kivo::Run(x, y);
}
