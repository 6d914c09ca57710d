// The ordered actions of one menu. Each list holding an action is one
// reference to it (see action.h). The list keeps the native menu in step:
// only visible actions have a native item, at the position given by the
// visible actions before them.
//
// Separator rule, applied after every insertion, removal and visibility
// change of a non-separator: a separator is visible exactly when at least one
// visible non-separator action stands between it and the previous separator
// (or the start); then, if no visible non-separator follows the last visible
// separator, that one is hidden too.
//
// UI thread only.
#pragma once

#include <vector>

#include "base/error.h"
#include "kivo/action.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {

class NativeMenu;

class ActionList {
 public:
  int Len() const {
    CheckUiThread();
    return static_cast<int>(actions_.size());
  }
  // Position of the action, -1 when the list does not hold it.
  int Index(const Action* action) const;
  int Index(const ActionPtr& action) const { return Index(action.get()); }
  const ActionPtr& At(int index) const { return actions_.at(index); }
  const std::vector<ActionPtr>& actions() const { return actions_; }
  // True when at least one non-separator action is visible.
  bool HasVisibleAction() const;

  // Inserts at `index` (0 to Len()). Errors: index out of range, a null,
  // released or already held action (InvalidArgument), the native menu's
  // refusal. On error the list is unchanged.
  [[nodiscard]] base::Error Insert(int index, ActionPtr action);
  [[nodiscard]] base::Error Add(ActionPtr action) { return Insert(Len(), std::move(action)); }
  // An action not in the list is ignored. On error the list is unchanged.
  [[nodiscard]] base::Error Remove(const ActionPtr& action);
  [[nodiscard]] base::Error RemoveAt(int index);
  // Every action loses one reference. On a native failure the actions not
  // yet removed stay in the list (from the front) and the error is returned.
  [[nodiscard]] base::Error Clear();

  ~ActionList();
  ActionList(const ActionList&) = delete;
  ActionList& operator=(const ActionList&) = delete;

 private:
  friend class Menu;
  friend class Action;
  // `native` null: a holding list (references only, no native items).
  explicit ActionList(NativeMenu* native) : native_(native) {}

  // Native position of the action at `index` (visible actions before it).
  int NativePos(int index) const;
  bool HasNative() const { return native_ != nullptr; }
  // Native side of a visibility change of the action at `index`.
  base::Error ApplyVisibility(int index, bool was_visible);
  base::Error UpdateSeparators();
  // Pushes the action's attributes into this list's native item, if shown.
  base::Error PushItem(const Action* action);
  // The exclusive actions adjacent to the one at `index` (not including it).
  std::vector<Action*> RadioRun(int index) const;
  void Detach();  // the owning menu is gone

  NativeMenu* native_;
  std::vector<ActionPtr> actions_;
  bool closed_ = false;  // the menu was disposed
  int separators_ = 0;  // separators in actions_: without any, nothing to recompute
};

}  // namespace orvane::kivo
