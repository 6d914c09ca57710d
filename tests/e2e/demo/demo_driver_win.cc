// Plays the person in front of the demo: finds the running tray program,
// asks for its menu the way the shell does on a right click (optionally
// opening one submenu with the keyboard) and holds it up until told to close
// it. Also: choosing a menu item that opens a message box and holding the
// box up, waiting for the tray icon, clicking its balloon, and trusting a
// root certificate for the current user (the demo's local update feed).
//
//   demo_driver wait-tray [seconds]
//   demo_driver menu X Y SIGNAL_DIR [submenu text[/its submenu text]]
//   demo_driver choose X Y SIGNAL_DIR ITEM_TEXT   e.g. "&About..."
//   demo_driver balloon-click
//   demo_driver trust-root CERT_FILE               PEM or DER
//   demo_driver window TITLE SIGNAL_DIR [FILES]     a window by its title, e.g.
//                                                   the send window of /push
//                                                   once it lists FILES files
//   demo_driver find X Y SIGNAL_DIR QUERY           "Find a device..." from the
//                                                   menu, QUERY typed into its
//                                                   search box
//
// With the menu or box up it creates SIGNAL_DIR\ready and waits for
// SIGNAL_DIR\close (files, because programs started inside a Wine desktop
// have no pipe back); a box is then answered with OK.
#include "base/win/windows_lean.h"

#include <commctrl.h>
#include <wincrypt.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "e2e/win32/list_view.h"
#include "e2e/win32/msgbox.h"
#include "e2e/win32/popup_menu.h"
#include "e2e/win32/wait.h"

namespace {

using namespace std::chrono_literals;
namespace h = orvane::e2e::win32;

constexpr UINT kTrayCallback = WM_APP + 1;
constexpr UINT kNinBalloonUserClick = WM_USER + 5;

HWND findTray() { return ::FindWindowW(L"OrvaneKivoTrayWindow", nullptr); }

int waitTray(int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (findTray()) return 0;
    std::this_thread::sleep_for(50ms);
  }
  std::fprintf(stderr, "demo_driver: no tray icon window\n");
  return 1;
}

void postKey(HWND w, UINT vk) {
  UINT scan = ::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
  ::PostMessageW(w, WM_KEYDOWN, vk, 1 | static_cast<LPARAM>(scan) << 16);
}

// The keyboard opens a submenu with its first item highlighted, even a
// disabled heading; a person would move on to the first item they can use.
void settleOnEnabledItem(HWND parentMenuWindow) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(parentMenuWindow, &pid);
  for (int i = 0; i < 40; ++i) {
    std::this_thread::sleep_for(50ms);
    auto windows = h::OpenMenuWindows(pid);
    if (windows.size() < 2) continue;
    auto items = h::ReadPopupMenu(windows.front());
    if (!items) return;
    for (const auto& it : *items) {
      if (it.highlighted) {
        if (!it.enabled) postKey(windows.front(), VK_DOWN);
        return;
      }
    }
  }
}

// Moves the highlight to the item with `text` and opens its submenu.
bool openSubmenu(HWND menuWindow, const std::string& text) {
  for (int step = 0; step < 40; ++step) {
    auto items = h::ReadPopupMenu(menuWindow);
    if (!items) return false;
    for (const auto& it : *items) {
      if (it.highlighted && it.text == text) {
        postKey(menuWindow, VK_RIGHT);
        settleOnEnabledItem(menuWindow);
        return true;
      }
    }
    postKey(menuWindow, VK_DOWN);
    std::this_thread::sleep_for(60ms);
  }
  return false;
}

bool exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void touch(const std::wstring& path) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
}

int menu(int x, int y, const std::wstring& signalDir, const std::string& submenu) {
  HWND tray = findTray();
  if (!tray) return 1;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(tray, &pid);
  // What the shell sends for a right click on a version-4 icon.
  ::PostMessageW(tray, kTrayCallback, MAKEWPARAM(x, y), MAKELPARAM(WM_RBUTTONDOWN, 0));
  ::PostMessageW(tray, kTrayCallback, MAKEWPARAM(x, y), MAKELPARAM(WM_RBUTTONUP, 0));
  ::PostMessageW(tray, kTrayCallback, MAKEWPARAM(x, y), MAKELPARAM(WM_CONTEXTMENU, 0));
  auto window = h::WaitForPopupMenu(pid);
  if (!window) {
    std::fprintf(stderr, "demo_driver: %s\n", window.error().message().c_str());
    return 1;
  }
  // "A/B": opens A, then B inside it.
  HWND level = *window;
  for (size_t from = 0; !submenu.empty() && from <= submenu.size();) {
    size_t slash = submenu.find('/', from);
    std::string text = submenu.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    if (!openSubmenu(level, text)) {
      std::fprintf(stderr, "demo_driver: no submenu %s\n", text.c_str());
      break;
    }
    auto open = h::OpenMenuWindows(pid);
    if (open.empty()) break;
    level = open.front();  // the submenu just opened
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  std::this_thread::sleep_for(400ms);  // let the menu paint before the picture
  touch(signalDir + L"\\ready");
  for (int i = 0; i < 1200 && !exists(signalDir + L"\\close"); ++i) std::this_thread::sleep_for(50ms);
  (void)h::CloseMenus(pid);
  touch(signalDir + L"\\closed");
  return 0;
}

bool openTrayMenu(int x, int y, DWORD* pid) {
  HWND tray = findTray();
  if (!tray) return false;
  ::GetWindowThreadProcessId(tray, pid);
  ::PostMessageW(tray, kTrayCallback, MAKEWPARAM(x, y), MAKELPARAM(WM_RBUTTONDOWN, 0));
  ::PostMessageW(tray, kTrayCallback, MAKEWPARAM(x, y), MAKELPARAM(WM_RBUTTONUP, 0));
  ::PostMessageW(tray, kTrayCallback, MAKEWPARAM(x, y), MAKELPARAM(WM_CONTEXTMENU, 0));
  return true;
}

void waitForClose(const std::wstring& signalDir) {
  touch(signalDir + L"\\ready");
  for (int i = 0; i < 1200 && !exists(signalDir + L"\\close"); ++i) std::this_thread::sleep_for(50ms);
}

int choose(int x, int y, const std::wstring& signalDir, const std::string& item) {
  DWORD pid = 0;
  if (!openTrayMenu(x, y, &pid)) return 1;
  if (auto window = h::WaitForPopupMenu(pid); !window) {
    std::fprintf(stderr, "demo_driver: %s\n", window.error().message().c_str());
    return 1;
  }
  if (orvane::base::Error err = h::ChooseMenuItem(pid, item)) {
    std::fprintf(stderr, "demo_driver: choosing %s: %s\n", item.c_str(), err.message().c_str());
    return 1;
  }
  auto box = h::WaitForMessageBox(pid);
  if (!box) {
    std::fprintf(stderr, "demo_driver: %s\n", box.error().message().c_str());
    return 1;
  }
  std::this_thread::sleep_for(400ms);  // let the box paint before the picture
  RECT r{};
  ::GetWindowRect(box->window, &r);
  // The box's place on the screen, for cropping the picture.
  std::string where = std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" +
                      std::to_string(r.left) + "+" + std::to_string(r.top);
  if (std::ofstream f(std::filesystem::path(signalDir + L"\\box")); f) f << where << "\n";
  waitForClose(signalDir);
  if (orvane::base::Error err = h::PressMessageBoxButton(*box, IDOK)) {
    std::fprintf(stderr, "demo_driver: %s\n", err.message().c_str());
    return 1;
  }
  touch(signalDir + L"\\closed");
  return 0;
}

// Adds the certificate to the current user's trusted roots, so the
// program's TLS accepts the local feed's test chain.
int trustRoot(const std::wstring& file) {
  std::ifstream in(std::filesystem::path(file), std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "demo_driver: cannot read the certificate\n");
    return 1;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<BYTE> der;
  DWORD n = 0;
  if (::CryptStringToBinaryA(bytes.data(), static_cast<DWORD>(bytes.size()), CRYPT_STRING_BASE64HEADER, nullptr, &n,
                             nullptr, nullptr)) {
    der.resize(n);
    if (!::CryptStringToBinaryA(bytes.data(), static_cast<DWORD>(bytes.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                                &n, nullptr, nullptr)) {
      der.clear();
    }
    der.resize(n);
  }
  if (der.empty()) der.assign(bytes.begin(), bytes.end());  // not PEM: taken as DER
  HCERTSTORE store = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
  if (!store) {
    std::fprintf(stderr, "demo_driver: cannot open the ROOT store: %lu\n", ::GetLastError());
    return 1;
  }
  BOOL ok = ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                               CERT_STORE_ADD_USE_EXISTING, nullptr);
  DWORD err = ::GetLastError();
  ::CertCloseStore(store, 0);
  if (!ok) {
    std::fprintf(stderr, "demo_driver: adding the certificate: %lu\n", err);
    return 1;
  }
  return 0;
}

int balloonClick() {
  HWND tray = findTray();
  if (!tray) return 1;
  ::PostMessageW(tray, kTrayCallback, 0, MAKELPARAM(kNinBalloonUserClick, 0));
  return 0;
}

// Holds up the top-level window titled `title` (once its file group box says
// `files` files, when given) and closes it when told.
int window(const std::string& title, const std::wstring& signalDir, int files) {
  const std::wstring wtitle = orvane::base::Utf8ToWide(title);
  const std::wstring want = files == 1 ? L"Ready to send 1 file" : L"Ready to send " + std::to_wstring(files) + L" files";
  HWND w = nullptr;
  for (int i = 0; i < 1200; ++i, std::this_thread::sleep_for(50ms)) {
    w = ::FindWindowW(nullptr, wtitle.c_str());
    if (!w || !::IsWindowVisible(w)) continue;
    if (files <= 0 || ::FindWindowExW(w, nullptr, L"Button", want.c_str())) break;
  }
  if (!w) {
    std::fprintf(stderr, "demo_driver: no window %s\n", title.c_str());
    return 1;
  }
  std::this_thread::sleep_for(500ms);  // painted
  RECT rc{};
  ::GetWindowRect(w, &rc);
  std::string where = std::to_string(rc.right - rc.left) + "x" + std::to_string(rc.bottom - rc.top) + "+" +
                      std::to_string(rc.left) + "+" + std::to_string(rc.top);
  if (std::ofstream f(std::filesystem::path(signalDir + L"\\box")); f) f << where << "\n";
  waitForClose(signalDir);
  ::PostMessageW(w, WM_CLOSE, 0, 0);
  touch(signalDir + L"\\closed");
  return 0;
}

// The device finder, opened from its row in "Network devices", with `query`
// typed in and the list narrowed to what it finds.
int find(int x, int y, const std::wstring& signalDir, const std::string& query) {
  DWORD pid = 0;
  if (!openTrayMenu(x, y, &pid)) return 1;
  if (auto window = h::WaitForPopupMenu(pid); !window) {
    std::fprintf(stderr, "demo_driver: %s\n", window.error().message().c_str());
    return 1;
  }
  if (orvane::base::Error err = h::ChooseMenuItem(pid, "Network devices/&Find a device...")) {
    std::fprintf(stderr, "demo_driver: choosing Find a device: %s\n", err.message().c_str());
    return 1;
  }
  HWND w = nullptr;
  for (int i = 0; i < 400 && !w; ++i, std::this_thread::sleep_for(50ms)) {
    HWND found = ::FindWindowW(L"OrvaneKivoDialog", L"Find a device");
    if (found && ::IsWindowVisible(found)) w = found;
  }
  HWND edit = w ? h::FindChildOf(w, L"Edit") : nullptr;
  HWND list = w ? h::FindChildOf(w, L"SysListView32") : nullptr;
  if (!edit || !list) {
    std::fprintf(stderr, "demo_driver: no device finder window\n");
    return 1;
  }
  const int all = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  h::TypeInto(edit, query);
  // Typed and filtered: the box holds the query and the list has narrowed.
  const std::wstring wquery = orvane::base::Utf8ToWide(query);
  (void)h::PollUntil(10s, "the query typed and the list narrowed", [&] {
    wchar_t text[256] = {};
    ::GetWindowTextW(edit, text, 256);
    return text == wquery && static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) < all;
  });
  std::this_thread::sleep_for(500ms);  // painted
  RECT rc{};
  ::GetWindowRect(w, &rc);
  std::string where = std::to_string(rc.right - rc.left) + "x" + std::to_string(rc.bottom - rc.top) + "+" +
                      std::to_string(rc.left) + "+" + std::to_string(rc.top);
  if (std::ofstream f(std::filesystem::path(signalDir + L"\\box")); f) f << where << "\n";
  waitForClose(signalDir);
  h::PressKey(edit, VK_ESCAPE);
  touch(signalDir + L"\\closed");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "wait-tray") return waitTray(argc > 2 ? std::atoi(argv[2]) : 60);
  if (cmd == "menu" && argc >= 5) {
    return menu(std::atoi(argv[2]), std::atoi(argv[3]), orvane::base::Utf8ToWide(argv[4]), argc > 5 ? argv[5] : "");
  }
  if (cmd == "choose" && argc >= 6) {
    return choose(std::atoi(argv[2]), std::atoi(argv[3]), orvane::base::Utf8ToWide(argv[4]), argv[5]);
  }
  if (cmd == "find" && argc >= 6) {
    return find(std::atoi(argv[2]), std::atoi(argv[3]), orvane::base::Utf8ToWide(argv[4]), argv[5]);
  }
  if (cmd == "balloon-click") return balloonClick();
  if (cmd == "trust-root" && argc >= 3) return trustRoot(orvane::base::Utf8ToWide(argv[2]));
  if (cmd == "window" && argc >= 4) {
    return window(argv[2], orvane::base::Utf8ToWide(argv[3]), argc > 4 ? std::atoi(argv[4]) : 0);
  }
  std::fprintf(stderr,
               "usage: demo_driver wait-tray [s] | menu X Y DIR [submenu] | choose X Y DIR ITEM | balloon-click | "
               "trust-root FILE | window TITLE DIR [FILES] | find X Y DIR QUERY\n");
  return 2;
}
