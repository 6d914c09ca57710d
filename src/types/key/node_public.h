// A node's public key (32 bytes). Text form: "nodekey:" and 64 hexadecimal
// digits, written in lower case, read in either case.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::base {
class Formatter;
}

namespace orvane::key {

inline constexpr std::string_view kNodePublicPrefix = "nodekey:";

class NodePublic {
 public:
  static constexpr std::string_view kGoTypeName = "key.NodePublic";

  NodePublic() = default;  // the zero key
  explicit NodePublic(const std::array<uint8_t, 32>& raw) : raw_(raw) {}

  bool IsZero() const;
  const std::array<uint8_t, 32>& raw() const { return raw_; }
  // "nodekey:" and 64 lower-case hexadecimal digits.
  std::string String() const;

  bool operator==(const NodePublic&) const = default;
  auto operator<=>(const NodePublic&) const = default;

 private:
  std::array<uint8_t, 32> raw_{};
};

// Parses the text form. Errors:
//   "key hex string doesn't have expected type prefix nodekey:"
//   "key hex has the wrong size, got %d want %d" (digits found, 64)
//   "invalid hex character in key"
[[nodiscard]] base::Result<NodePublic> ParseNodePublic(std::string_view text);

// Text hooks for the JSON codec (a JSON string holding the text form).
// On error, `out` is unchanged.
[[nodiscard]] base::Error UnmarshalText(std::string_view text, NodePublic& out);
void AppendText(std::string& out, const NodePublic& k);

void FormatValue(base::Formatter& f, const NodePublic& k);  // the text form

}  // namespace orvane::key
