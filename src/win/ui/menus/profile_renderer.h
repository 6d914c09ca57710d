// The owner-draw handler of one profile entry of the account menu: the
// user's round badge at the left, the display name in bold on the top line
// and the login name on the bottom line.
//
// The badge starts as the letter disc; when the profile has a picture
// address, a background task loads the avatar (through the avatar store and
// the badge cache) and swaps it in under `mu`. The menu is not redrawn for
// it: the picture shows the next time the entry is drawn.
//
// Threads: OnMeasure and OnDraw run on the UI thread; the loading task only
// touches the shared avatar slot.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/context.h"
#include "base/format.h"
#include "kivo/owner_draw.h"
#include "types/netmap/user_profile.h"
#include "win/ui/menus/avatar_store.h"
#include "win/ui/menus/badges.h"

namespace orvane::ui {

// What a renderer needs to load an avatar.
struct avatarLoading {
  avatarStore* store = nullptr;  // null: no avatar is loaded
  // Runs the loading task (the application's task group).
  std::function<void(std::function<void()>)> go;
  base::Context ctx = base::Context::Background();  // ends the download
  base::Logf logf;  // the one line about a picture that does not decode
};

class userMenuRenderer final : public kivo::OwnerDrawHandler {
 public:
  userMenuRenderer(std::string displayName, std::string loginName, badgePtr initial);

  kivo::Size OnMeasure(kivo::Action& action, kivo::MeasureContext& ctx) override;
  void OnDraw(kivo::Action& action, kivo::DrawContext& ctx) override;

  badgePtr avatar() const;
  void setAvatar(badgePtr b);

 private:
  std::string displayName_;
  std::string loginName_;
  mutable std::mutex mu_;
  badgePtr avatar_;  // under mu_
};

// A renderer for one login profile's user; starts the avatar download when
// the profile has a picture address.
std::shared_ptr<userMenuRenderer> newUserMenuRenderer(const netmap::UserProfile& user, const avatarLoading& loading);

// loadAvatar: the avatar for `address` from the badge cache, else fetched,
// decoded and cut; one load per address at a time, later ones wait for it
// and take its badge. A picture that does not decode is logged once per
// address and run, unless the host answered with an error status.
[[nodiscard]] base::Result<badgePtr> loadAvatar(const std::string& address, const avatarLoading& loading);

}  // namespace orvane::ui
