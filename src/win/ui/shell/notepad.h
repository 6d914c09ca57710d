// Notepad, the program that shows the bug report's file to the user.
#pragma once

#include <string_view>

#include "base/context.h"
#include "base/error.h"

namespace orvane::ui {

// Starts Notepad (found on the search path, never in the current folder)
// with `path` as its one argument and waits until it exits or ctx ends; in
// the second case Notepad stays open and ctx's error is returned. The Linux
// build appends "notepad <path>" to the file named by ORVANE_TEST_SHELL_LOG;
// with ORVANE_TEST_NOTEPAD_STAYS_OPEN set it then waits for ctx as if the
// window were never closed, else it returns at once. Any thread but the UI
// thread.
[[nodiscard]] base::Error runNotepad(const base::Context& ctx, std::string_view path);

}  // namespace orvane::ui
