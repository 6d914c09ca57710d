// The codeword sequence of a QR symbol: one byte-mode segment with its
// terminator and padding, cut into Reed-Solomon blocks at level M, each block
// given its error-correction codewords, and all of it interleaved in the
// order the symbol places it. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orvane::qrcode {

// The data codewords (before error correction) for `data` in `version`.
// Requires data.size() <= ByteCapacity(version).
[[nodiscard]] std::vector<uint8_t> DataCodewords(std::string_view data, int version);

// Data and error-correction codewords interleaved, ready for placement.
// `data` holds exactly LayoutM(version).data_codewords bytes.
[[nodiscard]] std::vector<uint8_t> InterleavedCodewords(const std::vector<uint8_t>& data, int version);

}  // namespace orvane::qrcode
