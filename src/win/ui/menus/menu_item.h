// The application's menu tree on top of the toolkit's actions: log names and
// paths for log lines, parent and child links that follow the action lists,
// bindings (an action to run, a refresh hook, a boolean preference), one
// refresh pass driven by the preferences, and the check protocol that turns a
// click on a check item into a preference edit.
//
// Every toolkit call made through an item is checked and its failure logged
// with the item's path; none of them stops the program. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "ipn/masked_prefs.h"
#include "ipn/prefs_view.h"
#include "kivo/action.h"
#include "kivo/icon.h"
#include "kivo/menu.h"

namespace orvane::ui {

class app;
class menuItem;
using menuItemPtr = std::shared_ptr<menuItem>;

enum class itemType : int {
  itemAction = 1,
  itemChecked = 2,
  itemRadio = 3,
  itemSeparator = 4,
  itemSubmenu = 5,
};

// Run when the item is chosen.
struct actionFunc {
  std::function<void()> f;
};
// Run by Update before anything else; may change text, visibility,
// enablement and children.
struct updateFunc {
  std::function<void(menuItem&, const ipn::PrefsView&)> f;
};
// Binds a check item to one boolean preference.
struct booleanPref {
  std::function<bool(const ipn::PrefsView&)> loadFunc;
  // Writes the wanted value and its Set flag into the edit. May ask the
  // user (it runs on the UI thread with no application lock held).
  std::function<void(ipn::MaskedPrefs&, bool)> saveFunc;
  bool valid() const { return loadFunc && saveFunc; }
  bool load(const ipn::PrefsView& p) const { return loadFunc(p); }
  void save(ipn::MaskedPrefs& mp, bool v) const { saveFunc(mp, v); }
};
using menuBinding = std::variant<actionFunc, updateFunc, booleanPref>;

// A parent of items: the root menu or a submenu item.
class menu {
 public:
  virtual ~menu() = default;
  [[nodiscard]] virtual base::Error AddChild(const menuItemPtr& child) = 0;
  [[nodiscard]] virtual base::Error ClearChildren() = 0;
  virtual std::string path() const = 0;
  // AddChild for building a menu: a failure is logged (by AddChild) and the
  // menu goes on without the child.
  void Append(const menuItemPtr& child) { (void)AddChild(child); }
};

// Cuts a text at its first NUL (logging it), so that the toolkit never sees one.
std::string sanitizeText(const app& a, std::string_view path, std::string_view text);

class menuItem : public menu, public std::enable_shared_from_this<menuItem> {
 public:
  menuItem(app& owner, itemType typ, std::string logName, kivo::ActionPtr action);

  // The wrapped action and its readers.
  const kivo::ActionPtr& Action() const { return action_; }
  const std::string& Text() const { return action_->Text(); }
  const std::string& ToolTip() const { return action_->ToolTip(); }
  bool Checked() const { return action_->Checked(); }
  bool Checkable() const { return action_->Checkable(); }
  bool Enabled() const { return action_->Enabled(); }
  bool Visible() const { return action_->Visible(); }
  bool Exclusive() const { return action_->Exclusive(); }

  itemType typ() const { return typ_; }
  const std::string& logName() const { return logName_; }
  menu* parent() const { return parent_; }
  // The submenu of a submenu item (null otherwise or once disposed).
  const kivo::MenuPtr& Menu() const { return menu_; }
  const std::vector<menuItemPtr>& items() const { return items_; }
  const booleanPref* pref() const { return pref_ ? &*pref_ : nullptr; }

  // Setters: pass the value to the action; a failure is logged with the path.
  void SetText(std::string_view text);
  void SetToolTip(std::string_view text);
  void SetCheckable(bool v);
  void SetEnabled(bool v);
  void SetVisible(bool v);
  void SetChecked(bool v);
  void SetImage(kivo::IconPtr image);
  void SetLogName(std::string_view name);

  // Tree operations of a submenu item.
  [[nodiscard]] base::Error AddChild(const menuItemPtr& child) override;
  [[nodiscard]] base::Error InsertChild(int index, const menuItemPtr& child);
  [[nodiscard]] base::Error RemoveChild(const menuItemPtr& child);
  [[nodiscard]] base::Error ClearChildren() override;
  int ChildIndex(const menuItemPtr& child) const;
  void Dispose();
  std::string path() const override;

  // One refresh pass: hook, then (if still visible) the bound preference's
  // check mark, then (for an enabled submenu) each child in order.
  void Update(const ipn::PrefsView& prefs);

 private:
  friend class app;
  friend class rootMenu;
  void onCheckTriggered();
  // Whether Update can do anything here: run a hook, set a check mark from
  // a preference or walk children. Fixed once the item is made.
  bool refreshes() const {
    return typ_ != itemType::itemSeparator && (updateFunc_ || pref_ || typ_ == itemType::itemSubmenu);
  }

  app& app_;
  itemType typ_;
  menu* parent_ = nullptr;
  std::string logName_;
  std::function<void(menuItem&, const ipn::PrefsView&)> updateFunc_;
  kivo::MenuPtr menu_;
  std::vector<menuItemPtr> items_;
  // How many of items_ refresh: a submenu of plain entries (an owner's
  // devices) is not walked at every opening.
  size_t refreshingItems_ = 0;
  std::optional<booleanPref> pref_;
  std::function<void()> checkAction_;  // the action function a check item keeps
  kivo::ActionPtr action_;
};

// The top of the tree; its children live in the tray icon's context menu.
class rootMenu : public menu {
 public:
  rootMenu(app& owner, kivo::Menu& context) : app_(owner), context_(context) {}
  [[nodiscard]] base::Error AddChild(const menuItemPtr& child) override;
  [[nodiscard]] base::Error ClearChildren() override;
  std::string path() const override { return ""; }
  const std::vector<menuItemPtr>& items() const { return items_; }
  void Update(const ipn::PrefsView& prefs);

 private:
  app& app_;
  kivo::Menu& context_;
  std::vector<menuItemPtr> items_;
};

// Sets the checked flag, then makes the text end in "..." exactly while
// unchecked.
void setCheckedAndEllipsis(menuItem& item, bool checked);

}  // namespace orvane::ui
