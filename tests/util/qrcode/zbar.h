// Test helper: decodes a picture of QR modules with the zbarimg tool, as an
// independent reader of what the encoder produced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace orvane::qrcode::testing {

// A square of modules, row-major; 1 is dark (black ink), 0 light (white).
struct ModuleGrid {
  int size = 0;
  std::vector<uint8_t> dark;
  bool at(int x, int y) const { return dark[y * size + x] != 0; }
};

// Whether zbarimg can be run here (never in the Windows build), and the
// reason tests give when it cannot.
bool ZbarAvailable();
inline constexpr const char* kNoZbar = "zbarimg not available (not installed, or the Windows build)";

// Draws the grid as a grey-scale image (several pixels per module, with
// `margin` extra white modules around it) into a temporary directory and
// returns what `zbarimg --raw -q` printed, without its final line feed.
// With `inverted` the reader is also told to try the negative of the image.
base::Result<std::string> ZbarDecode(const ModuleGrid& grid, int margin, bool inverted = false);

}  // namespace orvane::qrcode::testing
