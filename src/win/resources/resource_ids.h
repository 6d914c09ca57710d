// Resource ids of orvane-ipn.exe. The resource script includes this file too
// (windres defines RC_INVOKED), so the numbers live in one place; C++ code
// uses the typed constants below, never the macros. A leaf of its own: the
// program's resources (win/gui) and its windows (win/shareui) both use it.
//
// Each tray picture comes in three variants chosen by the taskbar theme:
// dark (a dark picture for a light taskbar), light (a light picture for a
// dark taskbar) and fallback (theme unknown; reads on both).
#ifndef ORVANE_WIN_RESOURCES_RESOURCE_IDS_H_
#define ORVANE_WIN_RESOURCES_RESOURCE_IDS_H_

#define ORVANE_IDI_PROGRAM 1
#define ORVANE_IDI_UP_DARK 2
#define ORVANE_IDI_WORKING_DARK 3
#define ORVANE_IDI_DOWN_DARK 4
#define ORVANE_IDI_UP_LIGHT 5
#define ORVANE_IDI_WORKING_LIGHT 6
#define ORVANE_IDI_DOWN_LIGHT 7
#define ORVANE_IDI_UP_FALLBACK 8
#define ORVANE_IDI_WORKING_FALLBACK 9
#define ORVANE_IDI_DOWN_FALLBACK 10
#define ORVANE_IDI_TUNNEL_DARK 11
#define ORVANE_IDI_TUNNEL_ERROR_DARK 12
#define ORVANE_IDI_TUNNEL_LIGHT 13
#define ORVANE_IDI_TUNNEL_ERROR_LIGHT 14
#define ORVANE_IDI_TUNNEL_FALLBACK 15
#define ORVANE_IDI_TUNNEL_ERROR_FALLBACK 16

// The application manifest (RT_MANIFEST); 1 is the id Windows reads for an
// executable's own manifest.
#define ORVANE_IDR_MANIFEST 1

#ifndef RC_INVOKED

namespace orvane::resources {

// The icon group ids of one tray picture's three theme variants.
struct IconSetIds {
  int dark;
  int light;
  int fallback;
};

// The executable's own icon (Explorer, the About dialog); not a tray picture.
inline constexpr int kProgramIconId = ORVANE_IDI_PROGRAM;

// Connected.
inline constexpr IconSetIds kUpIconIds{ORVANE_IDI_UP_DARK, ORVANE_IDI_UP_LIGHT,
                                       ORVANE_IDI_UP_FALLBACK};
// Connecting, or waiting for an administrator's approval.
inline constexpr IconSetIds kWorkingIconIds{
    ORVANE_IDI_WORKING_DARK, ORVANE_IDI_WORKING_LIGHT, ORVANE_IDI_WORKING_FALLBACK};
// Not connected, or nothing known yet.
inline constexpr IconSetIds kDownIconIds{ORVANE_IDI_DOWN_DARK, ORVANE_IDI_DOWN_LIGHT,
                                         ORVANE_IDI_DOWN_FALLBACK};
// Connected through an exit node.
inline constexpr IconSetIds kTunnelIconIds{
    ORVANE_IDI_TUNNEL_DARK, ORVANE_IDI_TUNNEL_LIGHT, ORVANE_IDI_TUNNEL_FALLBACK};
// Connected, but the chosen exit node is unavailable.
inline constexpr IconSetIds kTunnelErrorIconIds{ORVANE_IDI_TUNNEL_ERROR_DARK,
                                                ORVANE_IDI_TUNNEL_ERROR_LIGHT,
                                                ORVANE_IDI_TUNNEL_ERROR_FALLBACK};

inline constexpr int kManifestId = ORVANE_IDR_MANIFEST;

}  // namespace orvane::resources

#endif  // RC_INVOKED
#endif  // ORVANE_WIN_RESOURCES_RESOURCE_IDS_H_
