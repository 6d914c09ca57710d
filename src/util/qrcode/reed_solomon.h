// Reed-Solomon error-correction codewords over GF(256) as QR codes use them:
// field polynomial x^8+x^4+x^3+x^2+1 (0x11D), generator polynomial
// (x-a^0)(x-a^1)...(x-a^(n-1)) with a = 2. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orvane::qrcode {

// Product of two field elements.
[[nodiscard]] uint8_t GfMultiply(uint8_t a, uint8_t b);

// The `ec_len` error-correction codewords of one block: the remainder of
// data(x)*x^ec_len divided by the generator polynomial of degree ec_len,
// highest coefficient first. `ec_len` is 1 to 30.
[[nodiscard]] std::vector<uint8_t> ReedSolomonRemainder(std::span<const uint8_t> data, int ec_len);

}  // namespace orvane::qrcode
