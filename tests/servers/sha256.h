// SHA-256 for tests that compare what a stand-in received with what was
// sent (portable; no library needed in either build).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::testing {

class Sha256 {
 public:
  Sha256();
  void Update(std::string_view data);
  // The digest as 64 lower-case hexadecimal digits; the object is spent.
  std::string HexDigest();

 private:
  void Block(const uint8_t* p);
  std::array<uint32_t, 8> h_;
  uint8_t buf_[64];
  size_t used_ = 0;
  uint64_t total_ = 0;
};

std::string Sha256Hex(std::string_view data);

}  // namespace orvane::testing
