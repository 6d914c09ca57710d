// QR code encoder (ISO/IEC 18004 model 2): the data as one byte-mode segment
// (its bytes as given, normally UTF-8), error-correction level M, the
// smallest version 1 to 40 that holds it, and the data mask with the lowest
// penalty score. Pure functions and an immutable value; any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace orvane::qrcode {

// An encoded symbol: a square of modules, dark or light, without quiet zone.
class QrCode {
 public:
  QrCode(int version, int mask, std::vector<uint8_t> dark_modules);

  // 1 to 40; size() is 17 + 4 * version.
  int version() const { return version_; }
  // The data mask used, 0 to 7.
  int mask() const { return mask_; }
  int size() const { return size_; }
  // Whether the module in column x, row y (0,0 is the top-left) is dark.
  // Positions outside the symbol are light, as the quiet zone around it is.
  bool dark(int x, int y) const {
    if (x < 0 || y < 0 || x >= size_ || y >= size_) return false;
    return dark_[y * size_ + x] != 0;
  }

 private:
  int version_;
  int mask_;
  int size_;
  std::vector<uint8_t> dark_;
};

// Encodes `data` at level M. Fails with "qrcode: data too long (%d bytes)"
// when it exceeds the 2331 bytes of version 40.
[[nodiscard]] base::Result<QrCode> Encode(std::string_view data);

// Like Encode with the data mask fixed (0 to 7) instead of chosen, for
// checking each mask on its own; other masks fail with
// "qrcode: invalid mask %d".
[[nodiscard]] base::Result<QrCode> EncodeWithMask(std::string_view data, int mask);

}  // namespace orvane::qrcode
