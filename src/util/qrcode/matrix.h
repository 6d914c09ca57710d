// The module grid of a QR symbol at level M: function patterns (finders with
// separators, timing, alignment, dark module), format and version
// information, data placement, the eight data masks and the penalty score
// that picks among them. A value type; not shared between threads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orvane::qrcode {

// The 15 format bits for level M and `mask` (0 to 7), BCH-coded and XORed
// with the fixed pattern 101010000010010.
[[nodiscard]] uint32_t FormatBits(int mask);

// The 18 version information bits (version 7 to 40), BCH-coded.
[[nodiscard]] uint32_t VersionBits(int version);

class Matrix {
 public:
  // A grid of the version's size with every function pattern drawn and the
  // format area reserved (format bits for mask 0 until ApplyMask).
  explicit Matrix(int version);

  // Places `codewords` (all of the version's, interleaved) in the two-column
  // zigzag from the bottom-right corner; modules left over stay light.
  void PlaceCodewords(std::span<const uint8_t> codewords);

  // Flips the data modules selected by `mask` and writes its format bits.
  // Call once, after PlaceCodewords.
  void ApplyMask(int mask);

  // The standard's penalty score of the grid as it is (lower is better).
  [[nodiscard]] int Penalty() const;

  int size() const { return size_; }
  bool dark(int x, int y) const { return dark_[y * size_ + x] != 0; }

 private:
  void Set(int x, int y, bool dark, bool function);
  void DrawFinder(int cx, int cy);
  void DrawAlignment(int cx, int cy);
  void DrawFormatBits(int mask);
  void DrawVersionBits();

  int version_;
  int size_;
  std::vector<uint8_t> dark_;
  std::vector<uint8_t> function_;
};

}  // namespace orvane::qrcode
