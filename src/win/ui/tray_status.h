// Tray pictures: one set of three variants per connection state, chosen by
// the taskbar theme, and the chooser that hands the picture to the icon.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "base/format.h"
#include "ipn/prefs_view.h"
#include "ipn/state.h"
#include "kivo/icon.h"
#include "kivo/notify_icon.h"

namespace orvane::ui {

// The taskbar theme as the registry tells it: 0 dark, 1 light, 9 unknown
// (any other value counts as unknown too).
using windowsTheme = uint32_t;
inline constexpr windowsTheme kThemeDark = 0;
inline constexpr windowsTheme kThemeLight = 1;
inline constexpr windowsTheme kThemeUnknown = 9;

// Three variants of one tray picture.
struct iconSet {
  kivo::IconPtr dark;      // dark picture, for a light taskbar
  kivo::IconPtr light;     // light picture, for a dark taskbar
  kivo::IconPtr fallback;  // theme unknown
  const kivo::IconPtr& IconForTheme(windowsTheme theme) const;
};

struct themedIcon {
  kivo::IconPtr last;  // the picture last handed to the tray icon
  iconSet up;           // connected
  iconSet working;      // connecting or awaiting approval
  iconSet down;         // not connected, or nothing known
  iconSet tunnel;       // connected through an exit node
  iconSet tunnelError;  // the chosen exit node is unavailable

  // Picks the set for the state (and exit node), the variant for the
  // current taskbar theme, and sets it on the icon unless it is the picture
  // last set. On a failure `last` is left as it was.
  [[nodiscard]] base::Error UpdateTrayIcon(ipn::State state, const ipn::PrefsView& prefs, kivo::NotifyIcon& ni,
                                           bool exitNodeOffline, const base::Logf& logf);
};

// Loads a picture from the program's resources; a missing one ends the
// process (the build is broken).
kivo::IconPtr mustLoadIcon(int id);
iconSet mustLoadIconSet(int dark, int light, int fallback);
themedIcon mustLoadIcons();

// Reads the taskbar theme anew from the current user's registry.
windowsTheme getSystemTheme(const base::Logf& logf);

}  // namespace orvane::ui
