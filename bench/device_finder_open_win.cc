// Under Wine: opening the device finder of orvane-ipn.exe with a network map
// of 10,000 peers, against orvaned-sim.exe on a pipe of its own and the
// end-to-end harness's stand-in tray. Each run opens the menu, chooses
// "Network devices/Find a device..." with the keyboard and waits until the
// window is shown with its rows (the list's row count is every listed
// device and its first row reads back); Esc closes it again.
//
// Two figures per run: from the moment the menu closed on the choice (the
// click) to the rows shown, and the whole run from the right click.
//
//   device_finder_open [--runs N] [--peers N]
// Run through bench/wine-device-finder.
#include "base/win/windows_lean.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/win32/list_view.h"
#include "e2e/win32/popup_menu.h"
#include "e2e/win32/tray_shell.h"
#include "e2e/win32/window_find.h"
#include "e2e/win32_app/app_fixture.h"
#include "fixture.h"

#include <boost/json.hpp>

namespace {

using namespace orvane::e2e::win32;
using namespace orvane::e2e::win32app;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kMapTimeout = 180s;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "device_finder_open: %s\n", what.c_str());
  std::exit(1);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Print(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("figures: %s: median %.0f ms (min %.0f, max %.0f, %zu runs)\n", what, v[v.size() / 2], v.front(), v.back(),
              v.size());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  int peers = 10000;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--peers" && i + 1 < argc) {
      peers = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: device_finder_open [--runs N] [--peers N]\n");
      return 2;
    }
  }
  // The fixture's notification as the daemon's starting state; its login
  // name is the one of the map's user.
  std::string scenario;
  {
    namespace json = boost::json;
    json::object n = json::parse(orvane::fixture::MakeNotifyJson(peers)).as_object();
    json::object sc;
    sc["State"] = 6;
    sc["Prefs"] = n["Prefs"];
    sc["NetMap"] = n["NetMap"];
    scenario = json::serialize(sc);
  }
  auto dir = NewTestDir("bench-finder");
  if (!dir) Die(dir.error().message());
  const std::string pipe = NewPipeName("bench-finder");
  auto sim = StartSimulator(pipe, scenario, *dir);
  if (!sim) Die(sim.error().message());
  auto tray = StandInTray::Start();
  if (!tray) Die(tray.error().message());
  auto app = Process::Start(AppProgram(), AppOptions(pipe, *dir));
  if (!app) Die(app.error().message());
  auto icon = (*tray)->WaitForIcon((*app)->pid(), [](const ShellIcon& i) {
    return i.version == NOTIFYICON_VERSION_4 && !i.hidden && i.tool_tip.find("Connected") != std::string::npos;
  }, kMapTimeout);
  if (!icon) Die(icon.error().message() + "\n" + (*app)->Output());
  const DWORD pid = (*app)->pid();

  std::vector<double> from_choice, from_click;
  int listed = 0;
  for (int run = 0; run < runs + 1; ++run) {
    const auto t_click = Clock::now();
    if (auto err = (*tray)->RightClick(*icon)) Die(err.message());
    if (auto menu = WaitForPopupMenu(pid, kMapTimeout); !menu) Die(menu.error().message());
    if (auto err = ChooseMenuItem(pid, "Network devices/&Find a device...", kMapTimeout)) Die(err.message());
    const auto t_choice = Clock::now();
    HWND dialog = nullptr, list = nullptr, edit = nullptr;
    const bool shown = static_cast<bool>(PollUntil(kMapTimeout, "the finder with its rows", [&] {
      if (!dialog) {
        for (HWND w : FindWindowsOf(pid, L"OrvaneKivoDialog", true)) dialog = w;
        if (!dialog) return false;
        list = FindChildOf(dialog, L"SysListView32");
        edit = FindChildOf(dialog, L"Edit");
      }
      if (!::IsWindowVisible(dialog) || !list) return false;
      const int rows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
      // Every listed device: the fixture's offline peers were last seen in
      // 2024, so about half of its peers are listed.
      if (rows < peers / 3) return false;
      auto first = ReadListView(list, 1);
      if (!first || first->rows.empty() || first->rows[0].empty() || first->rows[0][0].empty()) return false;
      listed = rows;
      return true;
    }));
    const auto t_shown = Clock::now();
    if (!shown) Die("the device finder did not show its rows\n" + (*app)->Output());
    // The first run makes the window; the figures are of the later ones.
    if (run > 0) {
      from_choice.push_back(Ms(t_shown - t_choice));
      from_click.push_back(Ms(t_shown - t_click));
    } else {
      std::printf("figures: first opening (window made): %.0f ms from the choice\n", Ms(t_shown - t_choice));
    }
    PressKey(edit, VK_ESCAPE);
    if (!PollUntil(kMapTimeout, "the finder closed", [&] { return !::IsWindowVisible(dialog); })) Die("Esc did not close the finder");
    std::this_thread::sleep_for(300ms);
  }
  std::printf("figures: map of %d peers, %d devices listed\n", peers, listed);
  Print("\"Find a device...\" chosen (menu closed) to the window shown with its rows", from_choice);
  Print("right click to the window shown with its rows (menu opened and walked by keyboard)", from_click);
  std::fflush(stdout);
  (void)(*app)->Kill();
  return 0;
}
