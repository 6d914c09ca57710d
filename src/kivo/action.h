// Actions: the commands of native menus.
//
// An action has a 16-bit id drawn from a process-wide pool when it is made,
// unique among live actions (separators have id 0). Each action list holding
// the action counts as one reference; when the last one lets go the action is
// released: its id returns to the pool, its submenu is cleared and destroyed,
// its owner-draw handler dropped. A released action can no longer be
// inserted anywhere.
//
// Every attribute change is pushed at once into each native menu showing the
// action; when a native menu refuses, the attribute is restored (also in the
// menus already updated) and the error returned.
//
// All of this is UI-thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "kivo/event.h"
#include "kivo/icon.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {

class ActionList;
class Menu;
class OwnerDrawHandler;

class Action : public std::enable_shared_from_this<Action> {
 public:
  ~Action();
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;

  // 0 for separators and released actions.
  uint16_t id() const { return id_; }
  bool IsSeparator() const { return separator_; }
  bool released() const { return released_; }
  // Number of action lists holding the action.
  int references() const { return static_cast<int>(lists_.size()); }

  const std::string& Text() const {
    CheckUiThread();
    return text_;
  }
  const std::string& ToolTip() const {
    CheckUiThread();
    return tool_tip_;
  }
  bool Enabled() const {
    CheckUiThread();
    return enabled_;
  }
  bool Visible() const {
    CheckUiThread();
    return visible_;
  }
  bool Checkable() const { return checkable_; }
  bool Checked() const {
    CheckUiThread();
    return checked_;
  }
  bool Exclusive() const { return exclusive_; }
  bool Default() const { return default_; }
  const IconPtr& Image() const { return image_; }
  const std::shared_ptr<kivo::Menu>& Menu() const { return menu_; }
  const std::shared_ptr<OwnerDrawHandler>& OwnerDraw() const { return owner_draw_; }

  // Setting the value the action already has does nothing and succeeds.
  // Texts must not hold a NUL character (InvalidArgument otherwise).
  [[nodiscard]] base::Error SetText(std::string_view text);
  [[nodiscard]] base::Error SetToolTip(std::string_view text);
  [[nodiscard]] base::Error SetEnabled(bool v);
  // A hidden action is taken out of the native menus; one made visible again
  // is put back at its place. Separators follow the separator rule of their
  // list; hiding one yourself holds until the list next recomputes.
  [[nodiscard]] base::Error SetVisible(bool v);
  [[nodiscard]] base::Error SetCheckable(bool v);
  // Checking an exclusive action also clears the native radio marks of the
  // run of adjacent exclusive actions around it in each list (their own
  // checked flags stay). Checking an exclusive action that is checked but
  // whose mark was cleared that way puts its mark back.
  [[nodiscard]] base::Error SetChecked(bool v);
  [[nodiscard]] base::Error SetExclusive(bool v);
  [[nodiscard]] base::Error SetDefault(bool v);
  // Shown in the left column at the menu's DPI; null removes the image.
  [[nodiscard]] base::Error SetImage(IconPtr image);
  // Replaces any earlier handler; null returns to normal drawing.
  void SetOwnerDraw(std::shared_ptr<OwnerDrawHandler> handler);

  // Runs when the action is chosen, handlers in attach order.
  Event<>& Triggered() {
    CheckUiThread();
    return triggered_;
  }

  // What choosing the action does: a checkable action's checked flag is
  // flipped first (an error of that is returned and nothing else runs), then
  // the Triggered handlers run. Disabled, hidden and released actions do
  // nothing.
  [[nodiscard]] base::Error Trigger();

  // What the native menus show as the check mark (checked, unless a radio
  // sibling took the mark).
  bool ShowsCheckMark() const { return checked_ && !mark_cleared_; }

 private:
  friend class ActionList;
  friend std::shared_ptr<Action> NewAction();
  friend std::shared_ptr<Action> NewSeparatorAction();
  friend std::shared_ptr<Action> NewMenuAction(std::shared_ptr<kivo::Menu> menu);
  Action(uint16_t id, bool separator);

  // Pushes the current attributes into every native menu; on failure calls
  // `restore`, pushes the restored attributes again and returns the error.
  base::Error Push(const std::function<void()>& restore);
  // Clears the radio marks of the exclusive neighbours in every list.
  void ClearRadioRun();
  // Last list let go.
  void Release();

  uint16_t id_;
  bool separator_;
  bool released_ = false;
  std::string text_;
  std::string tool_tip_;
  bool enabled_ = true;
  bool visible_ = true;
  bool checkable_ = false;
  bool checked_ = false;
  bool mark_cleared_ = false;
  bool exclusive_ = false;
  bool default_ = false;
  IconPtr image_;
  std::shared_ptr<kivo::Menu> menu_;
  std::shared_ptr<OwnerDrawHandler> owner_draw_;
  Event<> triggered_;
  std::vector<ActionList*> lists_;  // one entry per holding list
};

using ActionPtr = std::shared_ptr<Action>;

// A fresh action: new id, enabled, visible, unchecked, not checkable.
// Exhausting the 65535 ids (a leak of live actions) ends the process.
ActionPtr NewAction();
// A separator: id 0, enabled, visible, drawn as a separator line.
ActionPtr NewSeparatorAction();
// A fresh action that shows `menu` as its submenu.
ActionPtr NewMenuAction(std::shared_ptr<Menu> menu);
// The live action with this id, or null. Used to map a chosen command back.
Action* ActionById(uint16_t id);
// Number of live (unreleased, non-separator) actions in the process.
int LiveActionCount();

}  // namespace orvane::kivo
