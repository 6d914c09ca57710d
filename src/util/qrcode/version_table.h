// Per-version facts of QR codes at error-correction level M: symbol size,
// codeword counts, block structure, alignment pattern centres and the byte
// mode capacity. Versions are 1 to 40. Pure functions; any thread.
#pragma once

#include <vector>

namespace orvane::qrcode {

inline constexpr int kMinVersion = 1;
inline constexpr int kMaxVersion = 40;

// Modules per side: 17 + 4 * version.
[[nodiscard]] constexpr int SymbolSize(int version) { return 17 + 4 * version; }

// Modules left for codewords once the function patterns and the format and
// version information are placed (includes the 0 to 7 remainder bits).
[[nodiscard]] int RawDataModules(int version);

// How the codewords of a version are cut into Reed-Solomon blocks at level M.
// The first `short_blocks` blocks hold `short_data` data codewords, the rest
// one more; every block carries `ec_per_block` error-correction codewords.
struct BlockLayout {
  int total_codewords;
  int data_codewords;
  int blocks;
  int ec_per_block;
  int short_blocks;
  int short_data;
};
[[nodiscard]] BlockLayout LayoutM(int version);

// Bits of the byte-mode character count indicator: 8 up to version 9, else 16.
[[nodiscard]] int ByteCountBits(int version);

// Most bytes one byte-mode segment can carry at level M.
[[nodiscard]] int ByteCapacity(int version);

// Row/column coordinates of the alignment pattern centres, ascending (empty
// for version 1).
[[nodiscard]] std::vector<int> AlignmentCentres(int version);

}  // namespace orvane::qrcode
