// The system clipboard. UI thread.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::kivo::clipboard {

// Empties the clipboard; fails when another program holds it.
[[nodiscard]] base::Error Clear();
// Stores UTF-8 `text` as Unicode text (clipboard format 13).
[[nodiscard]] base::Error SetText(std::string_view text);
// The Unicode text on the clipboard (NotExist when there is none).
[[nodiscard]] base::Result<std::string> Text();

}  // namespace orvane::kivo::clipboard
