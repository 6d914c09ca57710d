/*
 * Holds a 32-byte private key whose bytes are wiped on destruction and compared in constant time,
 * and converts it to and from the "privkey:" text form through the shared hex helpers.
 */
#include "types/key/node_private.h"

#include "types/key/constant_time.h"
#include "types/key/hex_key.h"

namespace orvane::key {

NodePrivate::~NodePrivate() {
  volatile uint8_t* p = raw_.data();
  for (size_t i = 0; i < raw_.size(); ++i) p[i] = 0;
}

// Compares against the all-zero default key through Equal, so this check also runs in constant
// time.
bool NodePrivate::IsZero() const { return Equal(NodePrivate()); }

bool NodePrivate::Equal(const NodePrivate& other) const { return ConstantTimeEqual(raw_, other.raw_); }

base::Result<NodePrivate> ParseNodePrivate(std::string_view text) {
  std::array<uint8_t, 32> raw;
  base::Error err = internal::ParseHexKey(text, kNodePrivatePrefix, raw);
  NodePrivate k(raw);
  // Volatile stores wipe the stack copy of the key bytes in a way the compiler cannot drop.
  volatile uint8_t* p = raw.data();
  for (size_t i = 0; i < raw.size(); ++i) p[i] = 0;
  if (err) return base::Fail(err);
  return k;
}

base::Error UnmarshalText(std::string_view text, NodePrivate& out) {
  auto k = ParseNodePrivate(text);
  if (!k) return k.error();
  out = *k;
  return {};
}

void AppendText(std::string& out, const NodePrivate& k) { internal::AppendHexKey(out, kNodePrivatePrefix, k.raw()); }

}  // namespace orvane::key
