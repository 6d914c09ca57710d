// Log identifiers. A PrivateID is the installation's secret log stream ID:
// it is part of every upload URL and is never shown. Its PublicID, the
// SHA-256 digest of its 32 bytes, is what the program shows and logs.
//
// Text form of both: 64 lower-case hexadecimal digits, first byte first;
// parsing accepts either case. Values are plain data; any thread.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::base {
class Formatter;
}

namespace orvane::logid {

inline constexpr size_t kIDSize = 32;
using IDBytes = std::array<uint8_t, kIDSize>;

class PublicID {
 public:
  static constexpr std::string_view kGoTypeName = "logid.PublicID";

  PublicID() = default;  // all zeros
  explicit PublicID(const IDBytes& bytes) : bytes_(bytes) {}

  const IDBytes& bytes() const { return bytes_; }
  bool IsZero() const;
  // The 64-digit text form.
  std::string String() const;
  std::string MarshalText() const { return String(); }
  // Parses the text form; errors as ParsePublicID. On error *this is
  // unchanged.
  [[nodiscard]] base::Error UnmarshalText(std::string_view text);
  // Byte-wise order from byte 0: true when this ID sorts first.
  bool Less(const PublicID& other) const { return bytes_ < other.bytes_; }
  // The first 8 bytes as a big-endian number.
  uint64_t Prefix64() const;

  bool operator==(const PublicID&) const = default;

 private:
  IDBytes bytes_{};
};

class PrivateID {
 public:
  static constexpr std::string_view kGoTypeName = "logid.PrivateID";

  PrivateID() = default;  // all zeros
  explicit PrivateID(const IDBytes& bytes) : bytes_(bytes) {}

  const IDBytes& bytes() const { return bytes_; }
  bool IsZero() const;
  // SHA-256 of the 32 bytes.
  PublicID Public() const;
  // The 64-digit text form. A secret: callers keep it out of logs.
  std::string String() const;
  std::string MarshalText() const { return String(); }
  // Parses the text form; errors as ParsePrivateID. On error *this is
  // unchanged.
  [[nodiscard]] base::Error UnmarshalText(std::string_view text);

  bool operator==(const PrivateID&) const = default;

 private:
  IDBytes bytes_{};
};

// A new private ID: 32 bytes from the system's cryptographic random source,
// then byte 0 &= 0xF8 and byte 31 = (byte 31 & 0x7F) | 0x40. Fails only when
// the random source does.
[[nodiscard]] base::Result<PrivateID> NewPrivateID();

// Parse the 64-digit text form. Errors, with NAME "logid.PrivateID" or
// "logid.ParsePublicID":
//   "NAME: invalid hex length: %d"     (the text's length in bytes, when not 64)
//   "NAME: invalid hex character: %c"  (the first character left after the
//                                       leading hexadecimal digits)
[[nodiscard]] base::Result<PrivateID> ParsePrivateID(std::string_view text);
[[nodiscard]] base::Result<PublicID> ParsePublicID(std::string_view text);

// %v and %s print the text form.
void FormatValue(base::Formatter& f, const PublicID& id);
void FormatValue(base::Formatter& f, const PrivateID& id);

}  // namespace orvane::logid
