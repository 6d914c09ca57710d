/*
 * Creates actions, maps ids back to them and applies attribute changes. Each setter writes the
 * field first, then Push asks every holding ActionList to update its native item. If a list
 * refuses, a restore lambda puts the old value back and the lists already updated are pushed
 * again. Visibility goes through ActionList::ApplyVisibility and the separator rule instead.
 * Release, called by a list when its last reference goes, returns the id and disposes the submenu.
 */
#include "kivo/action.h"

#include <cstdio>
#include <cstdlib>

#include "kivo/action_list.h"
#include "kivo/id_pool.h"
#include "kivo/menu.h"
#include "kivo/owner_draw.h"
#include "kivo/ui_thread.h"

namespace orvane::kivo {
namespace {

// Shared by SetText and SetToolTip; an empty text passes.
base::Error CheckText(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    return base::Error("kivo: text holds a NUL character", base::ErrorKind::kInvalidArgument);
  }
  return {};
}

}  // namespace

Action::Action(uint16_t id, bool separator) : id_(id), separator_(separator) {}

Action::~Action() {
  // Release() has already returned the id and set released_, so the flag keeps the pool from
  // getting the id twice. An action that no list ever held never reaches Release and returns its
  // id here.
  if (!released_) id_pool::Release(id_);
}

ActionPtr NewAction() {
  CheckUiThread();
  // Built with id 0 so the pool can record the pointer; the real id is written only after Acquire
  // succeeds.
  ActionPtr a(new Action(0, false));
  std::optional<uint16_t> id = id_pool::Acquire(a.get());
  if (!id) {
    // 65535 live actions means actions are leaking; nothing sensible is left.
    std::fputs("kivo: action ids exhausted\n", stderr);
    std::abort();
  }
  a->id_ = *id;
  return a;
}

ActionPtr NewSeparatorAction() {
  CheckUiThread();
  return ActionPtr(new Action(0, true));
}

ActionPtr NewMenuAction(std::shared_ptr<kivo::Menu> menu) {
  CheckUiThread();
  ActionPtr a = NewAction();
  a->menu_ = std::move(menu);
  return a;
}

Action* ActionById(uint16_t id) {
  CheckUiThread();
  return id == 0 ? nullptr : id_pool::Lookup(id);
}

int LiveActionCount() { return id_pool::LiveCount(); }

base::Error Action::Push(const std::function<void()>& restore) {
  // If list i refuses, the field is restored and lists 0..i-1, which already show the new value,
  // are pushed again. List i refused, and the later lists were never touched.
  for (size_t i = 0; i < lists_.size(); ++i) {
    if (base::Error err = lists_[i]->PushItem(this)) {
      restore();
      for (size_t j = 0; j < i; ++j) (void)lists_[j]->PushItem(this);
      return err;
    }
  }
  return {};
}

base::Error Action::SetText(std::string_view text) {
  CheckUiThread();
  if (base::Error err = CheckText(text)) return err;
  if (text == text_) return {};
  std::string old = std::exchange(text_, std::string(text));
  // The lambda captures old by reference; this is valid because Push calls it before returning.
  return Push([&] { text_ = std::move(old); });
}

base::Error Action::SetToolTip(std::string_view text) {
  CheckUiThread();
  // Native menus show no tool tips; the text is data the application reads back.
  if (base::Error err = CheckText(text)) return err;
  tool_tip_ = std::string(text);
  return {};
}

base::Error Action::SetEnabled(bool v) {
  CheckUiThread();
  if (v == enabled_) return {};
  enabled_ = v;
  // Restoring with !v is exact, because the early return guarantees that the old value differed
  // from v.
  return Push([&] { enabled_ = !v; });
}

base::Error Action::SetCheckable(bool v) {
  CheckUiThread();
  if (v == checkable_) return {};
  checkable_ = v;
  return Push([&] { checkable_ = !v; });
}

base::Error Action::SetExclusive(bool v) {
  CheckUiThread();
  if (v == exclusive_) return {};
  exclusive_ = v;
  return Push([&] { exclusive_ = !v; });
}

base::Error Action::SetDefault(bool v) {
  CheckUiThread();
  if (v == default_) return {};
  default_ = v;
  return Push([&] { default_ = !v; });
}

base::Error Action::SetImage(IconPtr image) {
  CheckUiThread();
  if (image == image_) return {};
  IconPtr old = std::exchange(image_, std::move(image));
  return Push([&] { image_ = std::move(old); });
}

void Action::SetOwnerDraw(std::shared_ptr<OwnerDrawHandler> handler) {
  CheckUiThread();
  bool was = owner_draw_ != nullptr;
  owner_draw_ = std::move(handler);
  // The native item changes type only when drawing switches between modes.
  if (was != (owner_draw_ != nullptr)) (void)Push([] {});
}

base::Error Action::SetChecked(bool v) {
  CheckUiThread();
  // Example: an exclusive action whose mark a sibling cleared has checked_ true and mark_cleared_
  // true. SetChecked(true) must still push so the mark reappears, and it clears the neighbours
  // again.
  bool restore_mark = v && exclusive_ && mark_cleared_;
  if (v == checked_ && !restore_mark) return {};
  bool old_checked = checked_, old_cleared = mark_cleared_;
  checked_ = v;
  mark_cleared_ = false;
  if (base::Error err = Push([&] {
        checked_ = old_checked;
        mark_cleared_ = old_cleared;
      })) {
    return err;
  }
  // This runs only after a successful push. Neighbours are cleared through their own pushes, and
  // their failures are ignored.
  if (v && exclusive_) ClearRadioRun();
  return {};
}

void Action::ClearRadioRun() {
  for (ActionList* list : lists_) {
    if (!list->HasNative()) continue;  // a holding list shows no marks
    for (Action* other : list->RadioRun(list->Index(this))) {
      if (!other->ShowsCheckMark()) continue;
      other->mark_cleared_ = true;
      // Best effort: a sibling whose native item refuses keeps its mark shown.
      (void)other->Push([other] { other->mark_cleared_ = false; });
    }
  }
}

base::Error Action::SetVisible(bool v) {
  CheckUiThread();
  if (v == visible_) return {};
  visible_ = v;
  // A holding list has no native items: no position to look up.
  auto index_in = [this](ActionList* list) { return list->HasNative() ? list->Index(this) : -1; };
  for (size_t i = 0; i < lists_.size(); ++i) {
    ActionList* list = lists_[i];
    if (base::Error err = list->ApplyVisibility(index_in(list), !v)) {
      // On failure, visible_ is reverted and lists 0..i-1 are called with was_visible = v, so each
      // one reverses its native insert or remove.
      visible_ = !v;
      for (size_t j = 0; j < i; ++j) (void)lists_[j]->ApplyVisibility(index_in(lists_[j]), v);
      return err;
    }
  }
  // Separators skip the recomputation, because UpdateSeparators itself calls SetVisible on
  // separators and would otherwise re-enter.
  if (!separator_) {
    // Copy: recomputing may not change the holding lists, but stay safe.
    std::vector<ActionList*> lists = lists_;
    for (ActionList* list : lists) {
      if (base::Error err = list->UpdateSeparators()) return err;
    }
  }
  return {};
}

base::Error Action::Trigger() {
  CheckUiThread();
  if (released_) return base::Error("kivo: action was released", base::ErrorKind::kClosed);
  if (!enabled_) return base::Error("kivo: action is disabled", base::ErrorKind::kInvalidArgument);
  if (!visible_) return base::Error("kivo: action is hidden", base::ErrorKind::kInvalidArgument);
  // Keeps the action alive through SetChecked and the handlers, even if a handler removes it from
  // its last list.
  ActionPtr self = shared_from_this();  // a handler may drop the last list
  if (checkable_) {
    if (base::Error err = SetChecked(!checked_)) return err;
  }
  triggered_.Publish();
  return {};
}

void Action::Release() {
  if (released_) return;
  // Set first, so the destructor will not return the id a second time.
  released_ = true;
  id_pool::Release(id_);
  id_ = 0;
  owner_draw_.reset();
  if (menu_) menu_->Dispose();
}

}  // namespace orvane::kivo
