// The text picture of a QR code, as written into plain-text files: one line
// per module row, a quiet zone of four modules on every side included, each
// line ending in "\n". A module is two characters wide so that it comes out
// roughly square in a monospaced font: two full blocks (U+2588, UTF-8) for a
// light module, two spaces for a dark one. Shown as dark glyphs on a light
// page that is the negative of the symbol; readers that accept inverted
// codes scan it. Pure function; any thread.
#pragma once

#include <string>

#include "util/qrcode/qrcode.h"

namespace orvane::qrcode {

[[nodiscard]] std::string TextPicture(const QrCode& code);

}  // namespace orvane::qrcode
