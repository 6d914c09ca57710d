// SHA-256 as hexadecimal text, for tests that compare what a stand-in
// received with what was sent.
#pragma once

#include <string>
#include <string_view>

#include "base/sha256.h"

namespace orvane::testing {

class Sha256 {
 public:
  void Update(std::string_view data) { hash_.Update(data); }
  // The digest as 64 lower-case hexadecimal digits; the object is spent.
  std::string HexDigest();

 private:
  base::Sha256 hash_;
};

std::string Sha256Hex(std::string_view data);

}  // namespace orvane::testing
