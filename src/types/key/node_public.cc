/*
 * Converts the 32-byte node public key to and from the "nodekey:" text form with the shared hex
 * helpers. Parsing goes through ParseHexKey, and String, AppendText and FormatValue write the
 * lower-case form.
 */
#include "types/key/node_public.h"

#include "base/format.h"
#include "types/key/hex_key.h"

namespace orvane::key {

bool NodePublic::IsZero() const { return raw_ == std::array<uint8_t, 32>{}; }

std::string NodePublic::String() const {
  std::string s;
  internal::AppendHexKey(s, kNodePublicPrefix, raw_);
  return s;
}

base::Result<NodePublic> ParseNodePublic(std::string_view text) {
  std::array<uint8_t, 32> raw;
  if (base::Error err = internal::ParseHexKey(text, kNodePublicPrefix, raw)) return base::Fail(err);
  return NodePublic(raw);
}

base::Error UnmarshalText(std::string_view text, NodePublic& out) {
  auto k = ParseNodePublic(text);
  if (!k) return k.error();
  // Assigned only after a successful parse, which is why out is unchanged on error.
  out = *k;
  return {};
}

void AppendText(std::string& out, const NodePublic& k) { internal::AppendHexKey(out, kNodePublicPrefix, k.raw()); }

void FormatValue(base::Formatter& f, const NodePublic& k) { f.FormatString(k.String()); }

}  // namespace orvane::key
