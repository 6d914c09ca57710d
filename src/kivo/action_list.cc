/*
 * Keeps an ordered vector of shared actions in step with an optional NativeMenu. A mutation calls
 * the native menu first and changes the vector only on success. Each action's lists_ back-pointers
 * are kept as the inverse of actions_, so the list that drops the last entry releases the action.
 * Native positions come from counting visible actions before an index. UpdateSeparators applies
 * the separator rule through Action::SetVisible, which calls ApplyVisibility on every holding
 * list.
 */
#include "kivo/action_list.h"

#include <algorithm>
#include <string>

#include "kivo/native_menu.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {
namespace {

base::Error Invalid(std::string text) {
  return base::Error("kivo: " + std::move(text), base::ErrorKind::kInvalidArgument);
}

}  // namespace

ActionList::~ActionList() {
  // Menus clear their list before it goes; this only covers a list that
  // could not be cleared natively.
  for (const ActionPtr& a : actions_) {
    auto it = std::find(a->lists_.begin(), a->lists_.end(), this);
    if (it != a->lists_.end()) a->lists_.erase(it);
    // This list was the last reference, so the action is released.
    if (a->lists_.empty()) a->Release();
  }
}

int ActionList::Index(const Action* action) const {
  CheckUiThread();
  for (size_t i = 0; i < actions_.size(); ++i) {
    if (actions_[i].get() == action) return static_cast<int>(i);
  }
  return -1;
}

bool ActionList::HasVisibleAction() const {
  CheckUiThread();
  return std::any_of(actions_.begin(), actions_.end(),
                     [](const ActionPtr& a) { return !a->IsSeparator() && a->Visible(); });
}

int ActionList::NativePos(int index) const {
  int pos = 0;
  // Example: with visibilities [yes, no, yes], indexes 0, 1, 2 map to positions 0, 1, 1, and Len()
  // maps to 2.
  for (int i = 0; i < index; ++i) pos += actions_[i]->visible_ ? 1 : 0;
  return pos;
}

base::Error ActionList::Insert(int index, ActionPtr action) {
  CheckUiThread();
  if (closed_) return base::Error("kivo: menu is disposed", base::ErrorKind::kClosed);
  if (index < 0 || index > Len()) {
    return Invalid("index " + std::to_string(index) + " out of range [0, " + std::to_string(Len()) + "]");
  }
  if (!action) return Invalid("no action");
  if (action->released_) return Invalid("action was released");
  // The action's own lists, not this list's actions: a big list stays linear to fill.
  if (std::find(action->lists_.begin(), action->lists_.end(), this) != action->lists_.end()) {
    return Invalid("action is already in the list");
  }
  // Hidden actions get no native item; the native insert happens before actions_ changes, so a
  // refusal leaves nothing to undo.
  if (action->visible_ && native_) {
    if (base::Error err = native_->InsertItem(NativePos(index), *action)) return err;
  }
  actions_.insert(actions_.begin() + index, action);
  action->lists_.push_back(this);
  if (action->separator_) ++separators_;
  // Separator recomputation can fail partway. The insert is then undone in reverse order and the
  // rule is reapplied to the old contents, ignoring a second failure.
  if (base::Error err = UpdateSeparators()) {
    if (action->visible_ && native_) (void)native_->RemoveItem(NativePos(index));
    actions_.erase(actions_.begin() + index);
    action->lists_.pop_back();
    if (action->separator_) --separators_;
    (void)UpdateSeparators();
    return err;
  }
  return {};
}

base::Error ActionList::Remove(const ActionPtr& action) {
  CheckUiThread();
  int index = Index(action);
  // An action that is not held counts as already removed and succeeds.
  if (index < 0) return {};
  return RemoveAt(index);
}

base::Error ActionList::RemoveAt(int index) {
  CheckUiThread();
  if (index < 0 || index >= Len()) {
    return Invalid("index " + std::to_string(index) + " out of range [0, " + std::to_string(Len()) + ")");
  }
  // Held by copy so the action outlives its erase from actions_ until the back-pointer update and
  // any Release have finished.
  ActionPtr action = actions_[index];
  if (action->visible_ && native_) {
    if (base::Error err = native_->RemoveItem(NativePos(index))) return err;
  }
  actions_.erase(actions_.begin() + index);
  if (action->separator_) --separators_;
  auto it = std::find(action->lists_.begin(), action->lists_.end(), this);
  if (it != action->lists_.end()) action->lists_.erase(it);
  if (action->lists_.empty()) action->Release();
  return UpdateSeparators();
}

base::Error ActionList::Clear() {
  CheckUiThread();
  base::Error failure;
  size_t keep = 0;
  if (native_) {
    // From the back, so each native position is the count of visible ones before.
    int pos = NativePos(Len());
    for (int i = Len() - 1; i >= 0; --i) {
      if (!actions_[i]->visible_) continue;
      --pos;
      if (base::Error err = native_->RemoveItem(pos)) {
        failure = err;
        keep = static_cast<size_t>(i) + 1;
        break;
      }
    }
  }
  std::vector<ActionPtr> removed(actions_.begin() + keep, actions_.end());
  actions_.resize(keep);
  for (const ActionPtr& a : removed) {
    if (a->separator_) --separators_;
    auto it = std::find(a->lists_.begin(), a->lists_.end(), this);
    if (it != a->lists_.end()) a->lists_.erase(it);
    if (a->lists_.empty()) a->Release();
  }
  return failure;
}

base::Error ActionList::ApplyVisibility(int index, bool was_visible) {
  // Index -1 comes from a holding list; no native item exists to change.
  if (index < 0 || !native_) return {};
  const Action& a = *actions_[index];
  if (a.visible_ == was_visible) return {};
  int pos = NativePos(index);
  // The new visibility decides the direction: insert at the count of visible actions before the
  // item, or remove from that position.
  return a.visible_ ? native_->InsertItem(pos, a) : native_->RemoveItem(pos);
}

base::Error ActionList::UpdateSeparators() {
  if (separators_ == 0) return {};
  bool visible_since_separator = false;
  Action* last_visible_separator = nullptr;
  for (size_t i = 0; i < actions_.size(); ++i) {
    Action* a = actions_[i].get();
    if (a->separator_) {
      // Example: [A hidden, S, B visible, S2]. S is hidden because nothing visible precedes it. S2
      // is shown after B, then the trailing check hides it again because nothing follows it.
      if (a->visible_ != visible_since_separator) {
        if (base::Error err = a->SetVisible(visible_since_separator)) return err;
      }
      if (a->visible_) last_visible_separator = a;
      visible_since_separator = false;
    } else if (a->visible_) {
      visible_since_separator = true;
    }
  }
  if (!visible_since_separator && last_visible_separator) return last_visible_separator->SetVisible(false);
  return {};
}

base::Error ActionList::PushItem(const Action* action) {
  // Hidden actions and holding lists have no native item to update.
  if (!action->visible_ || !native_) return {};
  int index = Index(action);
  if (index < 0) return {};
  return native_->UpdateItem(NativePos(index), *action);
}

std::vector<Action*> ActionList::RadioRun(int index) const {
  std::vector<Action*> run;
  if (index < 0) return run;
  // Walks up, nearest first, and then down, stopping each way at the first non-exclusive action or
  // separator.
  for (int j = index - 1; j >= 0 && actions_[j]->exclusive_ && !actions_[j]->separator_; --j) {
    run.push_back(actions_[j].get());
  }
  for (int j = index + 1; j < Len() && actions_[j]->exclusive_ && !actions_[j]->separator_; ++j) {
    run.push_back(actions_[j].get());
  }
  return run;
}

void ActionList::Detach() {
  // closed_ blocks later inserts. Removal still works but no longer touches a native menu.
  native_ = nullptr;
  closed_ = true;
}

}  // namespace orvane::kivo
