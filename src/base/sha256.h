// SHA-256 (FIPS 180-4) in plain C++, for the digests the program makes
// itself (the public log ID is the digest of the private one) and for tests
// that compare what arrived with what was sent. On Windows the platform's
// hashing provider is costly to load at start (under Wine its DLL brings in
// GnuTLS), and these digests need nothing of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvane::base {

using Sha256Digest = std::array<uint8_t, 32>;

// Fed in pieces of any size; Finish gives the digest of all of them.
class Sha256 {
 public:
  Sha256();
  void Update(std::span<const uint8_t> data);
  void Update(std::string_view data) {
    Update(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  }
  // The digest; the object is spent (start a new one for another digest).
  Sha256Digest Finish();

 private:
  std::array<uint32_t, 8> h_;
  std::array<uint8_t, 64> buf_{};
  size_t used_ = 0;
  uint64_t total_ = 0;
};

Sha256Digest Sha256Of(std::span<const uint8_t> data);

}  // namespace orvane::base
