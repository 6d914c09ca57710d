/*
 * Computes the new machine PATH text for adding or removing the installer's entry, using a
 * case-sensitive search for "Orvane" to decide whether anything changes.
 */
#include "win/ui/setup/path_edit.h"

namespace orvane::ui {

std::optional<std::string> EditedPath(std::string_view path, pathEdit edit) {
  const bool mentioned = path.find("Orvane") != std::string_view::npos;
  if (edit == pathEdit::add) {
    if (mentioned) return std::nullopt;
    std::string out(path);
    if (!out.empty() && out.back() == ';') out.pop_back();
    out.append(kPathEntry);
    return out;
  }
  if (!mentioned) return std::nullopt;
  std::string out;
  out.reserve(path.size());
  // Copies the text between occurrences of the entry, so "A;%PROGRAMFILES(X86)%\Orvane IPN;B"
  // becomes "A;B".
  for (size_t pos = 0;;) {
    const size_t hit = path.find(kPathEntry, pos);
    out.append(path.substr(pos, hit == std::string_view::npos ? std::string_view::npos : hit - pos));
    if (hit == std::string_view::npos) break;
    pos = hit + kPathEntry.size();
  }
  return out;
}

}  // namespace orvane::ui
