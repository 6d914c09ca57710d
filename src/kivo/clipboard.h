// The system clipboard. UI thread.
//
// The clipboard is opened with an owner window: emptying it makes that
// window the owner, and Windows may refuse data from a clipboard opened
// without one. It is shared with every other program, so an open that finds
// it held is retried briefly (about 200 ms in all) before it fails.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "kivo/canvas.h"

namespace orvane::kivo::clipboard {

// Empties the clipboard, making `owner` its owner; fails when another
// program holds it open past the retries.
[[nodiscard]] base::Error Clear(NativeWindow owner);
// Stores UTF-8 `text` as Unicode text (clipboard format 13), opening the
// clipboard with `owner`.
[[nodiscard]] base::Error SetText(NativeWindow owner, std::string_view text);
// The Unicode text on the clipboard (NotExist when there is none).
[[nodiscard]] base::Result<std::string> Text();

}  // namespace orvane::kivo::clipboard
