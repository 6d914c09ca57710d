// What the headless stand-in offers tests in place of a keyboard: typing
// into an edit box as a user would (the box's text changes and the change
// is reported).
#pragma once

#include <string_view>

#include "kivo/key_event.h"

namespace orvane::kivo {
class NativeEditBox;
class NativeListView;
}

namespace orvane::kivo::headless {

// Appends `text` one character at a time, reporting each change. UI thread.
void TypeInto(NativeEditBox& box, std::string_view text);
// Deletes the last character (Backspace), reporting the change. UI thread.
void Backspace(NativeEditBox& box);
// A key goes down in the control: the widget's key handling first, then
// what the control does by itself (a list view moves its selection with
// Up, Down, Home and End). UI thread.
void KeyDown(NativeEditBox& box, const KeyEvent& key);
void KeyDown(NativeListView& list, const KeyEvent& key);

}  // namespace orvane::kivo::headless
