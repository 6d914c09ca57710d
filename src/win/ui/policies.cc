/*
 * Reads each policy of the catalogue through the winutil registry helpers into its own Policies
 * field, so the result reflects the registry at the time of the call.
 */
#include "win/ui/policies.h"

#include "util/winutil/registry.h"

namespace orvane::ui {

Policies LoadPolicies() {
  Policies p;
  p.allowIncomingPolicy = winutil::GetPreferenceOptionPolicy(kPolicyAllowIncoming);
  p.serverModePolicy = winutil::GetPreferenceOptionPolicy(kPolicyUnattendedMode);
  p.adminConsolePolicy = winutil::GetVisibilityPolicy(kPolicyAdminConsole);
  p.devicesMenuPolicy = winutil::GetVisibilityPolicy(kPolicyNetworkDevices);
  p.debugMenuPolicy = winutil::GetVisibilityPolicy(kPolicyTestMenu);
  p.updateMenuPolicy = winutil::GetVisibilityPolicy(kPolicyUpdateMenu);
  // The only read with an explicit fallback, the 24-hour default.
  p.keyExpiryNotificationPolicy =
      winutil::GetDurationPolicy(kPolicyKeyExpirationNotice, kDefaultKeyExpiryNotice);
  p.runExitNodePolicy = winutil::GetVisibilityPolicy(kPolicyRunExitNode);
  p.preferencesMenuPolicy = winutil::GetVisibilityPolicy(kPolicyPreferencesMenu);
  return p;
}

}  // namespace orvane::ui
