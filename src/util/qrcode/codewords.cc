#include "util/qrcode/codewords.h"

#include <algorithm>
#include <span>

#include "util/qrcode/reed_solomon.h"
#include "util/qrcode/version_table.h"

namespace orvane::qrcode {

namespace {

// Appends bits most significant first.
class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (used_ % 8));
      ++used_;
    }
  }
  int bits() const { return used_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

constexpr uint32_t kByteModeIndicator = 0b0100;
constexpr uint8_t kPadBytes[2] = {0xEC, 0x11};

}  // namespace

std::vector<uint8_t> DataCodewords(std::string_view data, int version) {
  const int capacity_bits = LayoutM(version).data_codewords * 8;
  BitWriter w;
  w.Put(kByteModeIndicator, 4);
  w.Put(static_cast<uint32_t>(data.size()), ByteCountBits(version));
  for (char c : data) w.Put(static_cast<uint8_t>(c), 8);
  // Terminator: up to four zero bits, fewer when the capacity ends sooner;
  // then zero bits up to the byte boundary (Put of 0 bits is a no-op).
  const int terminator = std::min(4, capacity_bits - w.bits());
  w.Put(0, terminator);
  w.Put(0, (8 - w.bits() % 8) % 8);
  std::vector<uint8_t> out = w.Take();
  for (size_t i = 0; out.size() * 8 < static_cast<size_t>(capacity_bits); ++i)
    out.push_back(kPadBytes[i % 2]);
  return out;
}

std::vector<uint8_t> InterleavedCodewords(const std::vector<uint8_t>& data, int version) {
  const BlockLayout l = LayoutM(version);
  std::vector<std::span<const uint8_t>> blocks;
  std::vector<std::vector<uint8_t>> ec;
  size_t offset = 0;
  for (int b = 0; b < l.blocks; ++b) {
    const size_t len = l.short_data + (b < l.short_blocks ? 0 : 1);
    blocks.emplace_back(data.data() + offset, len);
    ec.push_back(ReedSolomonRemainder(blocks.back(), l.ec_per_block));
    offset += len;
  }
  std::vector<uint8_t> out;
  out.reserve(l.total_codewords);
  // Column by column: the i-th data codeword of every block, where the long
  // blocks contribute one extra last column; then the same for the
  // error-correction codewords.
  for (int i = 0; i <= l.short_data; ++i)
    for (const auto& block : blocks)
      if (i < static_cast<int>(block.size())) out.push_back(block[i]);
  for (int i = 0; i < l.ec_per_block; ++i)
    for (const auto& e : ec) out.push_back(e[i]);
  return out;
}

}  // namespace orvane::qrcode
