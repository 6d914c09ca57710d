/*
 * Finishes the base SHA-256 hash and gives its digest as hexadecimal text, either incrementally or
 * in one call.
 */
#include "servers/sha256.h"

#include "base/hex.h"

namespace orvane::testing {

std::string Sha256::HexDigest() {
  const base::Sha256Digest digest = hash_.Finish();
  return base::HexEncode(digest);
}

std::string Sha256Hex(std::string_view data) {
  Sha256 h;
  h.Update(data);
  return h.HexDigest();
}

}  // namespace orvane::testing
