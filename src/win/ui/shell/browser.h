// The program's URL opener: only http and https URLs are ever opened. In
// notepad URL mode the URL and a QR code of it are written to a new text
// file in the temporary folder, which is opened in the user's editor instead
// of a browser. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/format.h"

namespace orvane::ui {

[[nodiscard]] base::Error browserOpen(const base::Logf& logf, std::string_view url, bool notepadURLs);

// The notepad file's text before line ends become CRLF: the URL, a blank
// line, and the QR code's text picture when one can be made.
std::string notepadURLText(std::string_view url);

}  // namespace orvane::ui
