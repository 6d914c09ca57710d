// The two kinds of administrator policy the tray application obeys, and
// their readers (policy key first, settings key as fallback; see registry.h).
// All text comparisons are exact and case-sensitive.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvane::winutil {

// Whether a menu element is offered: 'v' visible, 'h' hidden.
struct VisibilityPolicy {
  uint8_t value = 'v';

  constexpr bool Show() const { return value != 'h'; }
  friend constexpr bool operator==(VisibilityPolicy, VisibilityPolicy) = default;
};
inline constexpr VisibilityPolicy VisibleByPolicy{'v'};
inline constexpr VisibilityPolicy HiddenByPolicy{'h'};

// Whether the user may choose a preference.
struct PreferenceOptionPolicy {
  int value = 0;

  // Only a user-decides policy offers the choice.
  constexpr bool Show() const { return value == 0; }
  // The value the preference should have given the user's choice.
  constexpr bool ShouldEnable(bool user_choice) const {
    switch (value) {
      case 1:
        return false;
      case 2:
        return true;
      default:
        return user_choice;
    }
  }
  friend constexpr bool operator==(PreferenceOptionPolicy, PreferenceOptionPolicy) = default;
};
inline constexpr PreferenceOptionPolicy PreferenceUserDecides{0};
inline constexpr PreferenceOptionPolicy PreferenceNever{1};
inline constexpr PreferenceOptionPolicy PreferenceAlways{2};

// "hide" gives HiddenByPolicy; any other text, and the default "show",
// VisibleByPolicy.
VisibilityPolicy ParseVisibilityPolicy(std::string_view text);
// "never" and "always" give their policies; any other text, and the default
// "user-decides", PreferenceUserDecides.
PreferenceOptionPolicy ParsePreferenceOptionPolicy(std::string_view text);

// The policy of that name read from the registry (never fails).
VisibilityPolicy GetVisibilityPolicy(std::string_view name);
PreferenceOptionPolicy GetPreferenceOptionPolicy(std::string_view name);

}  // namespace orvane::winutil
