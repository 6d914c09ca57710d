#include "util/qrcode/reed_solomon.h"

namespace orvane::qrcode {

uint8_t GfMultiply(uint8_t a, uint8_t b) {
  // Russian-peasant multiplication, reducing by the field polynomial as the
  // product grows; small enough that log tables buy nothing here.
  unsigned product = 0;
  for (int bit = 7; bit >= 0; --bit) {
    product = (product << 1) ^ ((product >> 7) * 0x11D);
    product ^= ((b >> bit) & 1u) * a;
  }
  return static_cast<uint8_t>(product);
}

namespace {

// Coefficients of the generator polynomial of degree n, highest power first,
// without the leading 1.
std::vector<uint8_t> Generator(int n) {
  std::vector<uint8_t> poly(n, 0);
  poly[n - 1] = 1;  // start from the polynomial 1
  uint8_t root = 1;  // a^i
  for (int i = 0; i < n; ++i) {
    // Multiply by (x - a^i); subtraction is XOR in GF(2^8).
    for (int j = 0; j < n; ++j) {
      poly[j] = GfMultiply(poly[j], root);
      if (j + 1 < n) poly[j] ^= poly[j + 1];
    }
    root = GfMultiply(root, 2);
  }
  return poly;
}

}  // namespace

std::vector<uint8_t> ReedSolomonRemainder(std::span<const uint8_t> data, int ec_len) {
  const std::vector<uint8_t> gen = Generator(ec_len);
  std::vector<uint8_t> rem(ec_len, 0);
  for (uint8_t byte : data) {
    // Polynomial long division, one data coefficient at a time.
    const uint8_t factor = byte ^ rem[0];
    rem.erase(rem.begin());
    rem.push_back(0);
    for (int i = 0; i < ec_len; ++i) rem[i] ^= GfMultiply(gen[i], factor);
  }
  return rem;
}

}  // namespace orvane::qrcode
