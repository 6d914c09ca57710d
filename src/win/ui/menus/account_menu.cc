/*
 * Builds the tray's account submenu and keeps it current. newUserMenu makes the "User" submenu,
 * starts the process avatar store on a background task, adds the fixed entries through initBase
 * and calls updateUI with no profiles, which leaves the submenu hidden. Each time the tray menu is
 * about to open, menuOpening copies the current and known profiles under the application lock, and
 * updateUI removes the old profile radio items, inserts new ones at the top and checks the current
 * one. Switching profile, adding an account and logging out are calls to the local client made
 * from action closures that hold the application pointer.
 */
#include "win/ui/menus/account_menu.h"

#include "kivo/action.h"
#include "win/ui/app.h"
#include "win/ui/shell/browser.h"
#include "win/ui/menus/profile_renderer.h"

namespace orvane::ui {

using namespace std::chrono_literals;

namespace {

// Budget for each account action's local client calls; the context built from it also ends when
// the application's stop context ends.
constexpr base::Duration kAccountCallLimit = 5s;

// The actions capture the application, not the section: the section is a
// value that moves into the application after it is made.
void loginOther(app& a) {
  // One context covers both calls below, so together they get 5 seconds, and shutdown cancels them
  // early.
  auto [ctx, cancel] = base::Context::WithTimeout(a.stopContext(), kAccountCallLimit, a.clock());
  // The interactive login starts only once the empty profile is selected; on failure the timer is
  // released and nothing else happens.
  if (base::Error err = a.localClient().SwitchToEmptyProfile(ctx)) {
    a.Logf("SwitchToEmptyProfile: %v", err);
    cancel();
    return;
  }
  if (base::Error err = a.localClient().StartLoginInteractive(ctx)) a.Logf("StartLoginInteractive: %v", err);
  // Releases the timer whether the login start succeeded or not.
  cancel();
}

// Called from the radio item's closure, which holds its own copy of the profile, so the copy
// outlives the refill of the menu.
void switchProfile(app& a, const ipn::LoginProfile& profile) {
  a.Logf("switching to profile %q", profile.Name);
  auto [ctx, cancel] = base::Context::WithTimeout(a.stopContext(), kAccountCallLimit, a.clock());
  if (base::Error err = a.localClient().SwitchProfile(ctx, profile.ID)) a.Logf("error switching profile: %v", err);
  cancel();
}

}  // namespace

// Fails only when the submenu item cannot be made.
base::Result<userMenu> app::newUserMenu() {
  auto sub = newSubmenuItem("User", "User", nullptr);
  if (!sub) return base::Fail(sub.error());
  userMenu um(*this);
  um.menu = *sub;
  // Points at the process-wide store, which is never deleted and so outlives the section.
  um.avatars = &processAvatarStore();
  // Start the avatar store early, off the UI thread.
  goTask([store = um.avatars] { store->ensure(); });
  um.initBase();
  // With an empty current ID and no profiles, showList is false and the submenu starts hidden as
  // "Accounts" until menuOpening finds profiles.
  um.updateUI({}, {});
  return um;
}

void userMenu::initBase() {
  profileSeparator = app_->newSeparator();
  profileSeparator->SetVisible(false);
  (void)menu->AddChild(profileSeparator);
  (void)menu->AddChild(app_->newActionItem("LoginOther", "Add another account...", {actionFunc{[a = app_] { loginOther(*a); }}}));
  adminConsoleSeparator = app_->newSeparator();
  (void)menu->AddChild(adminConsoleSeparator);
  // The preference is read at click time, so a changed NotepadURLs setting takes effect without
  // rebuilding the menu.
  adminConsoleItem = app_->newActionItem("AdminConsole", "Admin console...", {actionFunc{[a = app_] {
                                           bool notepad = a->PrefsOrDefault().NotepadURLs();
                                           if (base::Error err = browserOpen(a->logf, a->AdminPageURL(), notepad)) {
                                             a->Logf("browser open: %v", err);
                                           }
                                         }}});
  (void)menu->AddChild(adminConsoleItem);
  // Set once here for the first showing; updateUI repeats it so policy or connection changes
  // appear at the next opening.
  updateAdminConsoleVisibility();
  (void)menu->AddChild(app_->newSeparator());
  (void)menu->AddChild(app_->newActionItem("Logout", "Log out", {actionFunc{[a = app_] {
                                             // No time limit; the outcome comes back as a notification.
                                             (void)a->localClient().Logout(a->stopContext());
                                           }}}));
}

menuItemPtr userMenu::newProfileItem(const ipn::LoginProfile& profile) {
  const netmap::UserProfile& user = profile.UserProfile;
  // The text stays on the owner-drawn item so that screen readers read it.
  auto item = app_->newRadioItem("profile-" + profile.ID, base::Sprintf("%s: %s", user.DisplayName, user.LoginName),
                                 {actionFunc{[a = app_, profile] { switchProfile(*a, profile); }}});
  // The renderer gets what it needs to fetch the avatar later on a background task: the store
  // (null means letter discs only), a task launcher, the stop context so fetches end at shutdown,
  // and the logger.
  avatarLoading loading;
  loading.store = avatars;
  loading.go = [a = app_](std::function<void()> fn) { a->goTask(std::move(fn)); };
  loading.ctx = app_->stopContext();
  loading.logf = app_->logf;
  item->Action()->SetOwnerDraw(newUserMenuRenderer(user, loading));
  return item;
}

void userMenu::updateUI(const std::vector<ipn::LoginProfile>& profiles, const ipn::LoginProfile& current) {
  // Old profile items are removed by pointer before new ones are made, so repeated openings do not
  // pile up entries.
  for (const auto& item : profileMenuItems) (void)menu->RemoveChild(item);
  profileMenuItems.clear();

  const bool noCurrent = current.ID.empty();
  // For example, one profile that is current gives no list, just its name as the title; one
  // profile with no current gives a list; two or more always give one.
  const bool showList = profiles.size() >= 2 || (noCurrent && !profiles.empty());
  if (noCurrent) {
    menu->SetText("Accounts");
    menu->SetVisible(showList);
  } else {
    menu->SetText(current.Name);
    menu->SetVisible(true);
  }
  profileSeparator->SetVisible(showList);

  if (showList) {
    menuItemPtr checked;
    for (const auto& profile : profiles) {
      auto item = newProfileItem(profile);
      (void)menu->InsertChild(static_cast<int>(profileMenuItems.size()), item);
      profileMenuItems.push_back(item);
      if (!noCurrent && profile.ID == current.ID) checked = item;
    }
    // With no current profile, or none whose ID matches, no item is checked.
    if (checked) checked->SetChecked(true);
  }
  updateAdminConsoleVisibility();
}

void userMenu::updateAdminConsoleVisibility() {
  bool show = app_->policies().adminConsolePolicy.Show() && !app_->isConnectedAndNonAdmin();
  adminConsoleItem->SetVisible(show);
  adminConsoleSeparator->SetVisible(show);
}

void userMenu::menuOpening() {
  ipn::LoginProfile current;
  std::vector<ipn::LoginProfile> known;
  {
    // The copies are made inside this block so the lock is released before the UI work in
    // updateUI.
    auto g = app_->mu.Lock();
    current = g->currentProfile;
    known = g->knownProfiles;
  }
  updateUI(known, current);
}

void userMenu::Dispose() {
  // menu is null for a default-constructed section.
  if (menu) (void)menu->ClearChildren();
  profileMenuItems.clear();
  profileSeparator.reset();
  adminConsoleSeparator.reset();
  adminConsoleItem.reset();
}

}  // namespace orvane::ui
