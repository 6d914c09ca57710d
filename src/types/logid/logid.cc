/*
 * Implements the log ID types. Both parse text through ParseHex, which checks the length first,
 * then looks for a non-hex character, and only then decodes. As a result bytes_ changes only when
 * the whole text is valid. A private ID's public ID is the SHA-256 digest of its bytes, and new
 * private IDs come from the platform random source through FillRandom.
 */
#include "base/sha256.h"
#include "types/logid/logid.h"

#include <algorithm>

#include "base/format.h"
#include "base/hex.h"
#include "base/strings.h"
#include "base/utf.h"
#include "types/logid/crypto.h"

namespace orvane::logid {
namespace {

constexpr std::string_view kPrivateName = "logid.PrivateID";
constexpr std::string_view kPublicName = "logid.ParsePublicID";

base::Result<IDBytes> ParseHex(std::string_view name, std::string_view text) {
  // Checked first, so a 63-character text reports its length even when it also holds bad
  // characters.
  if (text.size() != 2 * kIDSize) {
    return base::Fail(base::Errorf("%s: invalid hex length: %d", name, text.size()));
  }
  auto bad = std::find_if(text.begin(), text.end(), [](char c) { return base::HexDigitValue(c) == base::kNotHexDigit; });
  if (bad != text.end()) {
    // Name the whole character, not a byte of it, when it is multi-byte.
    char32_t r = base::DecodeRune(text.substr(static_cast<size_t>(bad - text.begin()))).rune;
    std::string shown;
    base::AppendRune(shown, r);
    return base::Fail(base::Errorf("%s: invalid hex character: %s", name, shown));
  }
  IDBytes out{};
  for (size_t i = 0; i < kIDSize; ++i) {
    // Each digit pair gives one byte, first digit high: "a3" gives 0xa3. The scan above guarantees
    // both digits are valid.
    out[i] = static_cast<uint8_t>(base::HexDigitValue(text[2 * i]) << 4 | base::HexDigitValue(text[2 * i + 1]));
  }
  return out;
}

bool AllZero(const IDBytes& b) {
  return std::all_of(b.begin(), b.end(), [](uint8_t x) { return x == 0; });
}

}  // namespace

bool PublicID::IsZero() const { return AllZero(bytes_); }
std::string PublicID::String() const { return base::HexEncode(bytes_); }

base::Error PublicID::UnmarshalText(std::string_view text) {
  auto parsed = ParseHex(kPublicName, text);
  if (!parsed) return parsed.error();
  bytes_ = *parsed;
  return {};
}

uint64_t PublicID::Prefix64() const {
  uint64_t v = 0;
  // Shifts in bytes 0 to 7 in order, so 01 02 03 04 05 06 07 08 gives 0x0102030405060708.
  for (size_t i = 0; i < 8; ++i) v = v << 8 | bytes_[i];
  return v;
}

bool PrivateID::IsZero() const { return AllZero(bytes_); }
std::string PrivateID::String() const { return base::HexEncode(bytes_); }
// The hash runs one way, so the public ID can be shown while the private bytes stay hidden.
PublicID PrivateID::Public() const { return PublicID(base::Sha256Of(bytes_)); }

base::Error PrivateID::UnmarshalText(std::string_view text) {
  auto parsed = ParseHex(kPrivateName, text);
  if (!parsed) return parsed.error();
  bytes_ = *parsed;
  return {};
}

base::Result<PrivateID> NewPrivateID() {
  IDBytes b{};
  if (base::Error err = internal::FillRandom(b)) return base::Fail(err);
  // The shape of a Curve25519 private scalar, kept so IDs stay
  // interchangeable with keys made elsewhere.
  b[0] &= 0xF8;
  // With the mask on byte 0, this clears byte 0's low three bits and sets byte 31's top two bits
  // to 01: 0xFF becomes 0x7F and 0x00 becomes 0x40.
  b[31] = static_cast<uint8_t>((b[31] & 0x7F) | 0x40);
  return PrivateID(b);
}

base::Result<PrivateID> ParsePrivateID(std::string_view text) {
  PrivateID id;
  // On failure id is left at zero and only the error is returned.
  if (base::Error err = id.UnmarshalText(text)) return base::Fail(err);
  return id;
}

base::Result<PublicID> ParsePublicID(std::string_view text) {
  PublicID id;
  if (base::Error err = id.UnmarshalText(text)) return base::Fail(err);
  return id;
}

void FormatValue(base::Formatter& f, const PublicID& id) { f.FormatString(id.String()); }
void FormatValue(base::Formatter& f, const PrivateID& id) { f.FormatString(id.String()); }

}  // namespace orvane::logid
