/*
 * Builds the About box text and icon by comparing the newest known version with the running one,
 * and shows the box.
 */
#include "win/ui/updates/about.h"

#include "base/format.h"
#include "kivo/msgbox.h"
#include "version/compare.h"
#include "version/version.h"
#include "win/ui/app.h"

namespace orvane::ui {

aboutBox aboutBoxFor(std::string_view current, std::string_view gitHash, std::string_view latest,
                     std::string_view track) {
  aboutBox box;
  box.text = base::Sprintf("Version %v (%v)\r\n\r\n", current, gitHash);
  // A result of -1 means latest is older than current. A result of 1 means latest is newer and
  // gets the warning icon. Any other result reads as up to date.
  switch (version::Compare(latest, current)) {
    case -1:
      box.text += base::Sprintf("Latest %s version is %s, but you're running something even newer: %v (Congrats?)",
                                track, latest, current);
      box.icon = kivo::kMsgBoxIconInformation;
      break;
    case 1:
      box.text += base::Sprintf("Latest %s version: %s", track, latest);
      box.icon = kivo::kMsgBoxIconWarning;
      break;
    default:
      box.text += "You're up to date.";
      if (track == "unstable") box.text += " (Unstable branch)";
      box.icon = kivo::kMsgBoxIconInformation;
  }
  return box;
}

void app::showAboutDialog() {
  std::string current, track;
  {
    // The version and track are copied under the checker's lock, which is released before the
    // modal box is shown.
    auto s = updateChecker().Lock();
    current = s->currentVersion;
    track = s->track;
  }
  aboutBox box = aboutBoxFor(current, version::versionGitHash(), latestVersion(), track);
  kivo::MsgBox(mw.get(), kAboutTitle, box.text, kivo::kMsgBoxOK | box.icon);
}

}  // namespace orvane::ui
