/*
 * Resolves a logged menu path to a row by splitting it on " -> " and matching one log name per
 * level, then descending into the matched row's items. Both FindItem overloads share Walk; the
 * submenu form first strips its own path and separator. Lookup problems are reported as gtest
 * failures with a null result, not as error values.
 */
#include "support/menu_find.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::testing {
namespace {

constexpr std::string_view kSeparator = " -> ";

// There is always at least one part: "" gives {""}, and "A -> B" finds the separator at 1, pushes
// "A", drops 5 bytes, then pushes "B".
std::vector<std::string_view> Split(std::string_view path) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t at = path.find(kSeparator);
    parts.push_back(path.substr(0, at));
    if (at == std::string_view::npos) return parts;
    path.remove_prefix(at + kSeparator.size());
  }
}

std::string Listing(const std::vector<ui::menuItemPtr>& items) {
  std::string out;
  for (const auto& item : items) out += "\n  " + item->path();
  // An empty level still prints a marker, so the failure text never ends at a bare colon.
  return items.empty() ? std::string("\n  (no rows)") : out;
}

// `parts` are the log names below the level whose rows are `items`.
ui::menuItemPtr Walk(const std::vector<ui::menuItemPtr>* items, const std::vector<std::string_view>& parts,
                     std::string_view path) {
  ui::menuItemPtr found;
  for (const std::string_view& part : parts) {
    found = nullptr;
    for (const auto& item : *items) {
      if (item->logName() != part) continue;
      // The whole level is scanned before a row is accepted, so a duplicate anywhere at that level
      // is caught, not just after the first match.
      if (found) {
        ADD_FAILURE() << "menu path \"" << path << "\": two rows named \"" << part << "\":" << Listing(*items);
        return nullptr;
      }
      found = item;
    }
    if (!found) {
      ADD_FAILURE() << "menu path \"" << path << "\": no row \"" << part << "\" among:" << Listing(*items);
      return nullptr;
    }
    // Only rows the walk descends through are prepared; the final row's submenu is left alone
    // because nothing below it is searched.
    if (&part != &parts.back() && found->Menu()) found->Menu()->PrepareToShow();
    items = &found->items();
  }
  return found;
}

}  // namespace

ui::menuItemPtr FindItem(const ui::rootMenu& menu, std::string_view path) {
  return Walk(&menu.items(), Split(path), path);
}

ui::menuItemPtr FindItem(const ui::menuItem& menu, std::string_view path) {
  // Requiring the separator after the own path rejects the submenu's own path and siblings such as
  // "Preferences2".
  const std::string own = menu.path() + std::string(kSeparator);
  if (!path.starts_with(own)) {
    ADD_FAILURE() << "menu path \"" << path << "\" is not below \"" << menu.path() << "\"";
    return nullptr;
  }
  return Walk(&menu.items(), Split(path.substr(own.size())), path);
}

}  // namespace orvane::testing
