// The digest behind every public ID: a wrong padding or length field would
// give IDs that the log service cannot match to their private IDs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "types/logid/crypto.h"

namespace orvane::logid::internal {
namespace {

std::string Hex(const IDBytes& d) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : d) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

std::string Digest(const std::vector<uint8_t>& data) { return Hex(Sha256(data)); }

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Lengths around the block and padding edges: 55 bytes is the longest tail
// that fits one padded block, 56 the shortest that needs two.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
  return v;
}

TEST(Sha256Test, MatchesKnownDigestsAcrossBlockAndPaddingEdges) {
  struct Case {
    std::string name;
    std::vector<uint8_t> data;
    std::string_view want;
  } cases[] = {
      {"empty", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", Bytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"55", Pattern(55), "16fa57a0a3423a715d594516339f36189d6b5f93754a9714fef202616a9fabfe"},
      {"56", Pattern(56), "c37b44e5f1b18554b36966f4f8e08bfbf3164c4b6c10374d12d89850892073c5"},
      {"63", Pattern(63), "bbba992d2c85af960fb2987a1fd05e0aa82a3db3c740dd8982a9e273b75e36a3"},
      {"64", Pattern(64), "66bd4633ed6f71c4ecfa4763bf7ba1c8ec7612de9aa6c0578a7b675207c71e0b"},
      {"65", Pattern(65), "9f7dc47107b750a1f3d35db5d9547f24ef40da5b731b9540d4f43710a154f6c9"},
      {"119", Pattern(119), "a3ed307b730fa77c07531300c6e4a282330011d4d4caf6bb7b63ae05950f4b66"},
      {"120", Pattern(120), "8e3b15d9fea7472655aa069620b7f8c2e55ee1499f763200a7515fe826e99d20"},
      {"128", Pattern(128), "e462c130fef8c97e34f7dc3ff3ad2f8b3533ab849af21c10531552a2852387a4"},
      {"a million a", std::vector<uint8_t>(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Digest(c.data), c.want) << c.name;
}

}  // namespace
}  // namespace orvane::logid::internal
