// The administrator policies the tray application obeys, read once at start
// (a changed policy takes effect when the application is next started).
#pragma once

#include <chrono>
#include <string_view>

#include "base/duration.h"
#include "util/winutil/policy.h"

namespace orvane::ui {

// Registry names of the policies (policy key first, settings key as fallback).
inline constexpr std::string_view kPolicyAllowIncoming = "AllowIncomingConnections";
inline constexpr std::string_view kPolicyUnattendedMode = "UnattendedMode";
inline constexpr std::string_view kPolicyAdminConsole = "AdminConsole";
inline constexpr std::string_view kPolicyNetworkDevices = "NetworkDevices";
inline constexpr std::string_view kPolicyTestMenu = "TestMenu";
inline constexpr std::string_view kPolicyUpdateMenu = "UpdateMenu";
inline constexpr std::string_view kPolicyKeyExpirationNotice = "KeyExpirationNotice";
inline constexpr std::string_view kPolicyRunExitNode = "RunExitNode";
inline constexpr std::string_view kPolicyPreferencesMenu = "PreferencesMenu";

// How long before the login expires the warning is shown, unless a policy
// says otherwise.
inline constexpr base::Duration kDefaultKeyExpiryNotice = std::chrono::hours(24);

// The policy fields of the application object. The defaults are what a
// machine without policies gets.
struct Policies {
  // "Allow incoming connections" is offered only while the user decides.
  winutil::PreferenceOptionPolicy allowIncomingPolicy = winutil::PreferenceUserDecides;
  // "Run unattended" is offered only while the user decides.
  winutil::PreferenceOptionPolicy serverModePolicy = winutil::PreferenceUserDecides;
  winutil::VisibilityPolicy adminConsolePolicy = winutil::VisibleByPolicy;
  winutil::VisibilityPolicy devicesMenuPolicy = winutil::VisibleByPolicy;
  winutil::VisibilityPolicy debugMenuPolicy = winutil::VisibleByPolicy;
  winutil::VisibilityPolicy updateMenuPolicy = winutil::VisibleByPolicy;
  winutil::VisibilityPolicy runExitNodePolicy = winutil::VisibleByPolicy;
  winutil::VisibilityPolicy preferencesMenuPolicy = winutil::VisibleByPolicy;
  // Zero turns the expiry warning off.
  base::Duration keyExpiryNotificationPolicy = kDefaultKeyExpiryNotice;

  friend bool operator==(const Policies&, const Policies&) = default;
};

// Reads every policy of the catalogue from the registry. Never fails: each
// missing or unreadable policy takes its default. Any thread.
Policies LoadPolicies();

}  // namespace orvane::ui
