#include "util/qrcode/version_table.h"

namespace orvane::qrcode {

namespace {

// Level M error-correction codewords per block and number of blocks, by
// version (index 0 unused), from the standard's block table.
constexpr int kEcPerBlockM[41] = {
    0,  10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
    26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28};
constexpr int kBlocksM[41] = {
    0,  1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
    17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49};

}  // namespace

int RawDataModules(int version) {
  const int size = SymbolSize(version);
  int modules = size * size;
  modules -= 3 * 64;                // finders with their separators
  modules -= 2 * (size - 16);       // timing patterns between the finders
  modules -= 31;                    // both format copies and the dark module
  if (version >= 2) {
    const int n = version / 7 + 2;  // alignment centres per axis
    const int patterns = n * n - 3;  // the three under finders are left out
    modules -= 25 * patterns;
    modules += 2 * 5 * (n - 2);     // those on the timing lines share modules
  }
  if (version >= 7) modules -= 2 * 18;  // both version information blocks
  return modules;
}

BlockLayout LayoutM(int version) {
  BlockLayout l{};
  l.total_codewords = RawDataModules(version) / 8;
  l.blocks = kBlocksM[version];
  l.ec_per_block = kEcPerBlockM[version];
  l.data_codewords = l.total_codewords - l.blocks * l.ec_per_block;
  l.short_blocks = l.blocks - l.total_codewords % l.blocks;
  l.short_data = l.total_codewords / l.blocks - l.ec_per_block;
  return l;
}

int ByteCountBits(int version) { return version <= 9 ? 8 : 16; }

int ByteCapacity(int version) {
  // Mode indicator (4 bits) and count come first; the terminator may be cut.
  return (LayoutM(version).data_codewords * 8 - 4 - ByteCountBits(version)) / 8;
}

std::vector<int> AlignmentCentres(int version) {
  if (version == 1) return {};
  const int n = version / 7 + 2;
  const int last = SymbolSize(version) - 7;
  // Centres are evenly spaced back from the last one with an even step; the
  // first is always 6. Version 32 is the one exception to the rounding.
  const int step = version == 32 ? 26 : (version * 4 + n * 2 + 1) / (n * 2 - 2) * 2;
  std::vector<int> centres(n);
  centres[0] = 6;
  for (int i = n - 1, pos = last; i >= 1; --i, pos -= step) centres[i] = pos;
  return centres;
}

}  // namespace orvane::qrcode
