// Text rules shared by the backends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::kivo {

// What the shell keeps of tray texts, in UTF-16 units without the terminator.
inline constexpr size_t kToolTipMaxUnits = 127;
inline constexpr size_t kBalloonTitleMaxUnits = 63;
inline constexpr size_t kBalloonTextMaxUnits = 255;

// The longest prefix of `text` (UTF-8) that takes at most `max_units` UTF-16
// units, never splitting a character.
std::string TruncateUtf16Units(std::string_view text, size_t max_units);
// NUL characters replaced by "␀" (U+2400), as message boxes show them.
std::string ReplaceNul(std::string_view text);

}  // namespace orvane::kivo
