// A node's private key (32 bytes of secret material). Text form: "privkey:"
// and 64 hexadecimal digits. It has no printing overload on purpose: the key
// must never reach a log line; it is compared in constant time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::key {

inline constexpr std::string_view kNodePrivatePrefix = "privkey:";

class NodePrivate {
 public:
  static constexpr std::string_view kGoTypeName = "key.NodePrivate";

  NodePrivate() = default;  // the zero key
  explicit NodePrivate(const std::array<uint8_t, 32>& raw) : raw_(raw) {}
  // Wipes the material so that freed memory does not keep it.
  ~NodePrivate();
  NodePrivate(const NodePrivate&) = default;
  NodePrivate& operator=(const NodePrivate&) = default;

  bool IsZero() const;
  // Constant-time equality.
  [[nodiscard]] bool Equal(const NodePrivate& other) const;
  const std::array<uint8_t, 32>& raw() const { return raw_; }

 private:
  std::array<uint8_t, 32> raw_{};
};

// Parses the text form; errors as for node public keys, with the prefix "privkey:".
[[nodiscard]] base::Result<NodePrivate> ParseNodePrivate(std::string_view text);

// Text hooks for the JSON codec. On error, `out` is unchanged.
[[nodiscard]] base::Error UnmarshalText(std::string_view text, NodePrivate& out);
void AppendText(std::string& out, const NodePrivate& k);

}  // namespace orvane::key
