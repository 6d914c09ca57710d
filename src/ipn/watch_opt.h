// The bit mask of a watch request ("mask" query value, in decimal).
#pragma once

#include <cstdint>

namespace orvane::ipn {

using NotifyWatchOpt = uint64_t;

inline constexpr NotifyWatchOpt kNotifyWatchEngineUpdates = 1 << 0;  // traffic counters
inline constexpr NotifyWatchOpt kNotifyInitialState = 1 << 1;
inline constexpr NotifyWatchOpt kNotifyInitialPrefs = 1 << 2;
inline constexpr NotifyWatchOpt kNotifyInitialNetMap = 1 << 3;

// What the tray program asks for when it connects (14), and once the backend
// has been seen running (15).
inline constexpr NotifyWatchOpt kWatchMaskInitial =
    kNotifyInitialState | kNotifyInitialPrefs | kNotifyInitialNetMap;
inline constexpr NotifyWatchOpt kWatchMaskWithEngine = kWatchMaskInitial | kNotifyWatchEngineUpdates;

}  // namespace orvane::ipn
