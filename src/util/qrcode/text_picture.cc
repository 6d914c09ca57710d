/*
 * Emits the code row by row with four extra modules on every side, relying on QrCode::dark
 * reporting outside positions as light.
 */
#include "util/qrcode/text_picture.h"

#include <string_view>

namespace orvane::qrcode {

namespace {
constexpr int kQuietZone = 4;
constexpr std::string_view kLightModule = "\xE2\x96\x88\xE2\x96\x88";  // U+2588 twice
constexpr std::string_view kDarkModule = "  ";
}  // namespace

std::string TextPicture(const QrCode& code) {
  const int side = code.size() + 2 * kQuietZone;
  std::string out;
  // Sized for the six-byte light glyph on every module, plus one newline per line.
  out.reserve(static_cast<size_t>(side) * (side * kLightModule.size() + 1));
  for (int y = -kQuietZone; y < code.size() + kQuietZone; ++y) {
    for (int x = -kQuietZone; x < code.size() + kQuietZone; ++x)
      out += code.dark(x, y) ? kDarkModule : kLightModule;
    out += '\n';
  }
  return out;
}

}  // namespace orvane::qrcode
