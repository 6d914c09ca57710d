/*
 * Wraps toolkit actions as a menu tree: each setter forwards one value to the item's action and
 * logs a failure with the item's path, and each tree operation calls the toolkit first and only
 * then updates items_, parent_ and the refreshing count, so a failed call leaves the local state
 * as it was. Update walks the tree once per refresh: hook, check mark from the bound preference,
 * then children. A click on a check item goes through onCheckTriggered, which turns it into a
 * preference edit sent with app::UpdatePrefs. The app factories build each kind of item from its
 * bindings, and rootMenu does the same tree work for the tray's context menu.
 */
#include "win/ui/menus/menu_item.h"

#include <algorithm>

#include "win/ui/app.h"

namespace orvane::ui {

namespace {
constexpr std::string_view kEllipsis = "...";
}

// The text is kept up to its first NUL and marked, so "ab\0c" becomes "ab{error}".
std::string sanitizeText(const app& a, std::string_view path, std::string_view text) {
  size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return std::string(text);
  a.Logf("[unexpected] [%s] action text with null: %q", path, text);
  return base::Sprintf("%v{error}", text.substr(0, nul));
}

menuItem::menuItem(app& owner, itemType typ, std::string logName, kivo::ActionPtr action)
    : app_(owner), typ_(typ), logName_(std::move(logName)), action_(std::move(action)) {}

// Rebuilt on each call by walking up parent_; the root's empty path keeps top-level items at their
// bare name, and a child "B" of item "A" gives "A -> B".
std::string menuItem::path() const {
  std::string parentPath = parent_ ? parent_->path() : "";
  if (parentPath.empty()) return logName_;
  return parentPath + " -> " + logName_;
}

void menuItem::SetText(std::string_view text) {
  std::string clean = sanitizeText(app_, path(), text);
  if (base::Error err = action_->SetText(clean)) {
    app_.Logf("[%s] mi.Action.SetText(\"%s\") error: %v", path(), clean, err);
  }
}

void menuItem::SetToolTip(std::string_view text) {
  std::string clean = sanitizeText(app_, path(), text);
  if (base::Error err = action_->SetToolTip(clean)) {
    app_.Logf("[%s] mi.Action.SetToolTip(\"%s\") error: %v", path(), clean, err);
  }
}

void menuItem::SetCheckable(bool v) {
  if (base::Error err = action_->SetCheckable(v)) app_.Logf("[%s] mi.Action.SetCheckable(%v) error: %v", path(), v, err);
}

void menuItem::SetEnabled(bool v) {
  if (base::Error err = action_->SetEnabled(v)) app_.Logf("[%s] mi.Action.SetEnabled(%v) error: %v", path(), v, err);
}

void menuItem::SetVisible(bool v) {
  if (base::Error err = action_->SetVisible(v)) app_.Logf("[%s] mi.Action.SetVisible(%v) error: %v", path(), v, err);
}

void menuItem::SetChecked(bool v) {
  if (base::Error err = action_->SetChecked(v)) app_.Logf("[%s] mi.Action.SetChecked(%v) error: %v", path(), v, err);
}

void menuItem::SetImage(kivo::IconPtr image) {
  if (base::Error err = action_->SetImage(std::move(image))) app_.Logf("[%s] mi.Action.SetImage error: %v", path(), err);
}

// The path in any log line is still built from the old name, since it is computed before the
// assignment.
void menuItem::SetLogName(std::string_view name) { logName_ = sanitizeText(app_, path(), name); }

base::Error menuItem::AddChild(const menuItemPtr& child) {
  if (!menu_) return base::Errorf("[%s] has no submenu", path());
  if (base::Error err = menu_->Actions().Add(child->action_)) {
    app_.Logf("[%s] unable to add action %s: %v", path(), child->path(), err);
    return err;
  }
  // Set only after the toolkit accepted the action, so a failed add leaves the child unlinked.
  child->parent_ = this;
  items_.push_back(child);
  // Counted here so Update can skip walking a submenu whose children have nothing to refresh.
  if (child->refreshes()) ++refreshingItems_;
  return {};
}

base::Error menuItem::InsertChild(int index, const menuItemPtr& child) {
  if (!menu_) return base::Errorf("[%s] has no submenu", path());
  if (base::Error err = menu_->Actions().Insert(index, child->action_)) {
    app_.Logf("[%s] unable to insert action %s at index %d: %v", path(), child->path(), index, err);
    return err;
  }
  child->parent_ = this;
  // Clamping keeps the iterator inside items_, so index 7 with 3 items appends and a negative
  // index inserts at the front.
  items_.insert(items_.begin() + std::clamp<ptrdiff_t>(index, 0, static_cast<ptrdiff_t>(items_.size())), child);
  if (child->refreshes()) ++refreshingItems_;
  return {};
}

// Without a submenu only the local list changes; when the toolkit removal fails, items_ and the
// count are left untouched.
base::Error menuItem::RemoveChild(const menuItemPtr& child) {
  auto it = std::find(items_.begin(), items_.end(), child);
  if (it == items_.end()) {
    base::Error err = base::Errorf("item %q not found in %q", child->logName_, logName_);
    app_.Logf("%v", err);
    return err;
  }
  if (menu_) {
    if (base::Error err = menu_->Actions().Remove(child->action_)) return err;
  }
  items_.erase(it);
  if (child->refreshes()) --refreshingItems_;
  return {};
}

base::Error menuItem::ClearChildren() {
  if (menu_) {
    if (base::Error err = menu_->Actions().Clear()) {
      app_.Logf("[%s] unable to clear actions: %v", path(), err);
      return err;
    }
  }
  // Unlinked children no longer include this item in their paths.
  for (auto& child : items_) child->parent_ = nullptr;
  items_.clear();
  refreshingItems_ = 0;
  return {};
}

int menuItem::ChildIndex(const menuItemPtr& child) const {
  // The position comes from the toolkit's action list, not from items_; -1 without a submenu.
  return menu_ ? menu_->Actions().Index(child->action_) : -1;
}

// Calling it twice is harmless; afterwards Menu() is null and the tree operations return "has no
// submenu".
void menuItem::Dispose() {
  if (!menu_) return;
  menu_->Dispose();
  menu_.reset();
}

void menuItem::Update(const ipn::PrefsView& prefs) {
  // Separators skip everything, hook included.
  if (typ_ == itemType::itemSeparator) return;
  if (updateFunc_) updateFunc_(*this, prefs);
  // The hook runs before this test, so it can show or hide the item that the rest of the pass
  // depends on.
  if (!action_->Visible()) return;
  if (pref_) SetChecked(pref_->load(prefs));
  // Children are walked only for an enabled submenu with at least one refreshing child.
  if (typ_ == itemType::itemSubmenu && action_->Enabled() && refreshingItems_ > 0) {
    // A hook may change the children; walk a copy.
    std::vector<menuItemPtr> children = items_;
    for (auto& child : children) child->Update(prefs);
  }
}

void menuItem::onCheckTriggered() {
  // The toolkit has already toggled the mark, so the current state is the value the user asked
  // for.
  bool want = action_->Checked();
  app_.Logf("%v: %v", path(), want);
  if (pref_) {
    ipn::MaskedPrefs mp;
    pref_->save(mp, want);
    // Reading the value back from the edit shows whether saveFunc took it: if the user checks the
    // item but saveFunc declines and leaves the preference false, loaded is false and the mark
    // goes back off.
    bool loaded = pref_->load(ipn::PrefsView::Of(mp.Prefs));
    if (loaded != want) {
      app_.Logf("%v: save canceled; reverting checked state to %v", logName_, loaded);
      SetChecked(loaded);
    }
    // Errors are not shown: the daemon's next notification corrects the menu.
    (void)app_.UpdatePrefs([mp](const ipn::PrefsView&, ipn::MaskedPrefs& out) { out = mp; });
  }
  // Runs after the preference work, and also for check items with no preference.
  if (checkAction_) checkAction_();
}

// ---- the root menu -------------------------------------------------------------

base::Error rootMenu::AddChild(const menuItemPtr& child) {
  if (base::Error err = context_.Actions().Add(child->action_)) {
    app_.Logf("unable to add action %s to the root menu: %v", child->path(), err);
    return err;
  }
  child->parent_ = this;
  // The root keeps no refreshing count: rootMenu::Update walks every top item.
  items_.push_back(child);
  return {};
}

base::Error rootMenu::ClearChildren() {
  if (base::Error err = context_.Actions().Clear()) {
    app_.Logf("unable to clear the root menu: %v", err);
    return err;
  }
  for (auto& child : items_) child->parent_ = nullptr;
  items_.clear();
  return {};
}

void rootMenu::Update(const ipn::PrefsView& prefs) {
  // Hooks may change the top items, so the pass walks a copy.
  std::vector<menuItemPtr> top = items_;
  for (auto& item : top) item->Update(prefs);
}

// ---- creation --------------------------------------------------------------------

menuItemPtr app::newActionItem(std::string_view logName, std::string_view text, std::vector<menuBinding> bindings) {
  // Each actionFunc with a function is attached to Triggered, so several all run; a later
  // updateFunc replaces an earlier one.
  auto item = std::make_shared<menuItem>(*this, itemType::itemAction, std::string(logName), kivo::NewAction());
  item->SetText(text);
  for (auto& b : bindings) {
    if (auto* u = std::get_if<updateFunc>(&b)) {
      item->updateFunc_ = u->f;
    } else if (auto* a = std::get_if<actionFunc>(&b); a && a->f) {
      item->action_->Triggered().Attach(a->f);
    }
  }
  return item;
}

menuItemPtr app::newCheckedItem(std::string_view logName, std::string_view text, std::vector<menuBinding> bindings) {
  auto item = std::make_shared<menuItem>(*this, itemType::itemChecked, std::string(logName), kivo::NewAction());
  item->SetText(text);
  item->SetCheckable(true);
  // The trigger handler is attached when a non-empty actionFunc or a valid preference is bound; an
  // invalid booleanPref is ignored.
  bool takeTrigger = false;
  for (auto& b : bindings) {
    if (auto* u = std::get_if<updateFunc>(&b)) {
      item->updateFunc_ = u->f;
    } else if (auto* a = std::get_if<actionFunc>(&b)) {
      item->checkAction_ = a->f;
      takeTrigger = takeTrigger || static_cast<bool>(a->f);
    } else if (auto* p = std::get_if<booleanPref>(&b); p && p->valid()) {
      item->pref_ = *p;
      takeTrigger = true;
    }
  }
  if (takeTrigger) {
    // The item owns its action, so the handler holds only a weak reference; once the item is gone
    // a click does nothing.
    std::weak_ptr<menuItem> weak = item;
    item->action_->Triggered().Attach([weak] {
      if (auto self = weak.lock()) self->onCheckTriggered();
    });
  }
  return item;
}

menuItemPtr app::newRadioItem(std::string_view logName, std::string_view text, std::vector<menuBinding> bindings) {
  // Built as a check item, then retagged and made exclusive, so it keeps the check protocol.
  auto item = newCheckedItem(logName, text, std::move(bindings));
  item->typ_ = itemType::itemRadio;
  if (base::Error err = item->action_->SetExclusive(true)) {
    Logf("[%s] mi.Action.SetExclusive(true) error: %v", item->path(), err);
  }
  return item;
}

base::Result<menuItemPtr> app::newSubmenuItem(std::string_view logName, std::string_view text,
                                              std::function<void(menuItem&, const ipn::PrefsView&)> hook) {
  auto m = kivo::NewMenu();
  if (!m) {
    Logf("[%s] kivo.NewMenu error: %v", logName, m.error());
    return base::Fail(m.error());
  }
  // On a NewMenu failure nothing is created and the error is returned.
  auto item = std::make_shared<menuItem>(*this, itemType::itemSubmenu, std::string(logName), kivo::NewMenuAction(*m));
  item->menu_ = *m;
  // The hook becomes the item's update function, run at the start of each Update.
  item->updateFunc_ = std::move(hook);
  item->SetText(text);
  return item;
}

menuItemPtr app::newSeparator() {
  // A separator never refreshes and Update returns at once for it.
  return std::make_shared<menuItem>(*this, itemType::itemSeparator, "Separator", kivo::NewSeparatorAction());
}

void setCheckedAndEllipsis(menuItem& item, bool checked) {
  item.SetChecked(checked);
  const std::string& text = item.Text();
  // For example, an unchecked "Connect..." checked becomes "Connect", and an unchecked "Connect"
  // becomes "Connect...".
  bool hasEllipsis = text.ends_with(kEllipsis);
  if (checked && hasEllipsis) {
    item.SetText(text.substr(0, text.size() - kEllipsis.size()));
  } else if (!checked && !hasEllipsis) {
    item.SetText(text + std::string(kEllipsis));
  }
}

}  // namespace orvane::ui
