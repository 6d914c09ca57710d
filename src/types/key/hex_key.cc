#include "types/key/hex_key.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/format.h"
#include "base/strings.h"

namespace orvane::key::internal {
namespace {

// Decodes 64 hex digits at `hex` into 32 bytes; false when any is not one.
#if defined(__SSE2__)
// Sixteen digits at a time: every node of a network map carries a key, and
// the byte-wise loop was a visible share of decoding a large map.
bool DecodeHex64(const char* hex, uint8_t* out) {
  const __m128i zero_char = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i lower = _mm_set1_epi8(0x20);
  const __m128i a_char = _mm_set1_epi8('a');
  const __m128i five = _mm_set1_epi8(5);
  const __m128i ten = _mm_set1_epi8(10);
  const __m128i low_byte = _mm_set1_epi16(0x00FF);
  __m128i bad = _mm_setzero_si128();
  __m128i packed[4];
  for (int i = 0; i < 4; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hex + 16 * i));
    __m128i digit = _mm_sub_epi8(v, zero_char);
    __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, nine), digit);
    __m128i letter = _mm_sub_epi8(_mm_or_si128(v, lower), a_char);
    __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, five), letter);
    bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_or_si128(is_digit, is_letter), _mm_set1_epi8(-1)));
    __m128i value = _mm_or_si128(_mm_and_si128(is_digit, digit),
                                 _mm_andnot_si128(is_digit, _mm_add_epi8(letter, ten)));
    // Each pair of digits is one 16-bit lane: the first digit is the high nibble.
    packed[i] = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(value, low_byte), 4), _mm_srli_epi16(value, 8));
  }
  if (_mm_movemask_epi8(bad) != 0) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(packed[0], packed[1]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_packus_epi16(packed[2], packed[3]));
  return true;
}
#else
// Digit values by byte, 0xFF for a byte that is not a hex digit: a table
// read instead of range tests, whose branches random digits mispredict
// (every node of a network map carries a key).
constexpr std::array<uint8_t, 256> kHexValues = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    int v = base::HexDigitValue(static_cast<char>(c));
    t[static_cast<size_t>(c)] = v < 0 ? 0xFF : static_cast<uint8_t>(v);
  }
  return t;
}();

bool DecodeHex64(const char* hex, uint8_t* out) {
  unsigned bad = 0;
  for (size_t i = 0; i < 32; ++i) {
    uint8_t hi = kHexValues[static_cast<unsigned char>(hex[2 * i])];
    uint8_t lo = kHexValues[static_cast<unsigned char>(hex[2 * i + 1])];
    bad |= hi | lo;
    out[i] = static_cast<uint8_t>(hi << 4 | (lo & 0x0F));
  }
  // Any 0xFF entry sets the high bits, which no digit value has.
  return (bad & 0xF0) == 0;
}
#endif

}  // namespace

base::Error ParseHexKey(std::string_view text, std::string_view prefix, std::array<uint8_t, 32>& out) {
  if (!text.starts_with(prefix)) {
    return base::Errorf("key hex string doesn't have expected type prefix %s", prefix);
  }
  std::string_view hex = text.substr(prefix.size());
  if (hex.size() != 2 * out.size()) {
    return base::Errorf("key hex has the wrong size, got %d want %d", hex.size(), 2 * out.size());
  }
  std::array<uint8_t, 32> raw{};
  if (!DecodeHex64(hex.data(), raw.data())) return base::Error("invalid hex character in key");
  out = raw;
  return {};
}

void AppendHexKey(std::string& out, std::string_view prefix, const std::array<uint8_t, 32>& raw) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.reserve(out.size() + prefix.size() + 2 * raw.size());
  out.append(prefix);
  for (uint8_t b : raw) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
}

}  // namespace orvane::key::internal
