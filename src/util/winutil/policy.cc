/*
 * Turns a policy's registry text into its value: only the exact words "hide", "never" and "always"
 * change anything, and any other text, including the default used when nothing can be read, means
 * visible or user-decides.
 */
#include "util/winutil/policy.h"

#include <string>

#include "util/winutil/registry.h"

namespace orvane::winutil {

VisibilityPolicy ParseVisibilityPolicy(std::string_view text) {
  return text == "hide" ? HiddenByPolicy : VisibleByPolicy;
}

PreferenceOptionPolicy ParsePreferenceOptionPolicy(std::string_view text) {
  if (text == "never") return PreferenceNever;
  if (text == "always") return PreferenceAlways;
  return PreferenceUserDecides;
}

VisibilityPolicy GetVisibilityPolicy(std::string_view name) {
  return ParseVisibilityPolicy(GetPolicyString(name, "show"));
}

PreferenceOptionPolicy GetPreferenceOptionPolicy(std::string_view name) {
  return ParsePreferenceOptionPolicy(GetPolicyString(name, "user-decides"));
}

}  // namespace orvane::winutil
