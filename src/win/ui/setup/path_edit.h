// The text edit that /install and /uninstall make to the machine PATH.
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane::ui {

enum class pathEdit { add, remove };

// The entry the installer adds. It names the 32-bit program folder in every
// build, because that is where the installer puts the product.
inline constexpr std::string_view kPathEntry = ";%PROGRAMFILES(X86)%\\Orvane IPN";

// The new PATH text, or nothing when it needs no change: adding to a text
// that already mentions "Orvane" anywhere (case counts), or removing from one
// that does not. Adding drops one trailing ";" before appending the entry;
// removing deletes every occurrence of the entry.
[[nodiscard]] std::optional<std::string> EditedPath(std::string_view path, pathEdit edit);

}  // namespace orvane::ui
