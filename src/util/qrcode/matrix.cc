#include "util/qrcode/matrix.h"

#include <algorithm>
#include <cstdlib>

#include "util/qrcode/version_table.h"

namespace orvane::qrcode {

namespace {

// Remainder of value(x) * x^(degree of poly) divided by poly over GF(2).
uint32_t BchRemainder(uint32_t value, uint32_t poly, int poly_degree) {
  uint32_t rem = value << poly_degree;
  for (int bit = 31; bit >= poly_degree; --bit)
    if ((rem >> bit) & 1) rem ^= poly << (bit - poly_degree);
  return rem;
}

constexpr uint32_t kFormatGenerator = 0x537;   // x^10+x^8+x^5+x^4+x^2+x+1
constexpr uint32_t kFormatXor = 0x5412;         // 101010000010010
constexpr uint32_t kVersionGenerator = 0x1F25;  // x^12+x^11+x^10+x^9+x^8+x^5+x^2+1
constexpr uint32_t kLevelMBits = 0b00;

bool MaskSelects(int mask, int x, int y) {
  switch (mask) {
    case 0: return (x + y) % 2 == 0;
    case 1: return y % 2 == 0;
    case 2: return x % 3 == 0;
    case 3: return (x + y) % 3 == 0;
    case 4: return (x / 3 + y / 2) % 2 == 0;
    case 5: return x * y % 2 + x * y % 3 == 0;
    case 6: return (x * y % 2 + x * y % 3) % 2 == 0;
    default: return ((x + y) % 2 + x * y % 3) % 2 == 0;
  }
}

constexpr int kRunPenalty = 3;      // N1: per run of five, plus one per extra module
constexpr int kBlockPenalty = 3;    // N2: per 2x2 block of one colour
constexpr int kFinderPenalty = 40;  // N3: per finder-like 1:1:3:1:1 with light beside
constexpr int kBalancePenalty = 10; // N4: per 5% the dark share is off 50%

// Rules 1 and 3 along one row or column of `n` modules, `stride` apart.
// The light quiet zone lies around the symbol, so the line is read as if
// light modules came before and after it.
int LinePenalty(const uint8_t* first, ptrdiff_t stride, int n) {
  // The last eleven modules seen, the newest in bit 0: a finder-like
  // 1:1:3:1:1 core with four light modules before or after it.
  constexpr uint32_t kLightThenCore = 0b0000'1011101;
  constexpr uint32_t kCoreThenLight = 0b1011101'0000;
  int score = 0;
  int run = 0;
  uint8_t run_colour = 0;
  uint32_t window = 0;
  for (int i = 0; i < n + 4; ++i) {
    const uint8_t c = i < n ? first[i * stride] : 0;
    if (i < n) {
      if (i > 0 && c == run_colour) {
        ++run;
      } else {
        if (run >= 5) score += kRunPenalty + (run - 5);
        run = 1;
        run_colour = c;
      }
    }
    window = ((window << 1) | c) & 0x7FF;
    if (window == kLightThenCore || window == kCoreThenLight) score += kFinderPenalty;
  }
  if (run >= 5) score += kRunPenalty + (run - 5);
  return score;
}

}  // namespace

uint32_t FormatBits(int mask) {
  const uint32_t data = (kLevelMBits << 3) | static_cast<uint32_t>(mask);
  return ((data << 10) | BchRemainder(data, kFormatGenerator, 10)) ^ kFormatXor;
}

uint32_t VersionBits(int version) {
  const uint32_t v = static_cast<uint32_t>(version);
  return (v << 12) | BchRemainder(v, kVersionGenerator, 12);
}

Matrix::Matrix(int version)
    : version_(version),
      size_(SymbolSize(version)),
      dark_(size_ * size_, 0),
      function_(size_ * size_, 0) {
  for (int i = 0; i < size_; ++i) {
    Set(6, i, i % 2 == 0, true);
    Set(i, 6, i % 2 == 0, true);
  }
  DrawFinder(3, 3);
  DrawFinder(size_ - 4, 3);
  DrawFinder(3, size_ - 4);
  const std::vector<int> centres = AlignmentCentres(version);
  const size_t n = centres.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      // The three corners that hold finders get no alignment pattern.
      if ((i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0)) continue;
      DrawAlignment(centres[i], centres[j]);
    }
  }
  DrawFormatBits(0);
  DrawVersionBits();
}

void Matrix::Set(int x, int y, bool dark, bool function) {
  dark_[y * size_ + x] = dark;
  if (function) function_[y * size_ + x] = 1;
}

void Matrix::DrawFinder(int cx, int cy) {
  // 7x7 finder plus its one-module light separator, clipped at the edges.
  for (int dy = -4; dy <= 4; ++dy) {
    for (int dx = -4; dx <= 4; ++dx) {
      const int x = cx + dx, y = cy + dy;
      if (x < 0 || y < 0 || x >= size_ || y >= size_) continue;
      const int ring = std::max(std::abs(dx), std::abs(dy));
      Set(x, y, ring != 2 && ring != 4, true);
    }
  }
}

void Matrix::DrawAlignment(int cx, int cy) {
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      Set(cx + dx, cy + dy, std::max(std::abs(dx), std::abs(dy)) != 1, true);
}

void Matrix::DrawFormatBits(int mask) {
  const uint32_t bits = FormatBits(mask);
  auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };
  // Copy around the top-left finder: bits 0-7 down column 8 from the top
  // edge (skipping the timing row), bits 8-14 leftwards along row 8
  // (skipping the timing column).
  for (int i = 0; i <= 5; ++i) Set(8, i, bit(i), true);
  Set(8, 7, bit(6), true);
  Set(8, 8, bit(7), true);
  Set(7, 8, bit(8), true);
  for (int i = 9; i < 15; ++i) Set(14 - i, 8, bit(i), true);
  // Copy split between the top-right finder (bits 0-7) and the bottom-left
  // one (bits 8-14).
  for (int i = 0; i < 8; ++i) Set(size_ - 1 - i, 8, bit(i), true);
  for (int i = 8; i < 15; ++i) Set(8, size_ - 15 + i, bit(i), true);
  Set(8, size_ - 8, true, true);  // the dark module
}

void Matrix::DrawVersionBits() {
  if (version_ < 7) return;
  const uint32_t bits = VersionBits(version_);
  // A 6x3 block left of the top-right finder and its transpose above the
  // bottom-left one, least significant bit nearest the corner of the symbol.
  for (int i = 0; i < 18; ++i) {
    const bool b = ((bits >> i) & 1) != 0;
    const int a = size_ - 11 + i % 3;
    const int c = i / 3;
    Set(a, c, b, true);
    Set(c, a, b, true);
  }
}

void Matrix::PlaceCodewords(std::span<const uint8_t> codewords) {
  const size_t total_bits = codewords.size() * 8;
  size_t i = 0;
  // Column pairs from the right; the vertical timing column is skipped, and
  // the direction alternates between upwards and downwards per pair.
  for (int right = size_ - 1; right >= 1; right -= 2) {
    if (right == 6) right = 5;
    const bool upward = ((right + 1) & 2) == 0;
    for (int step = 0; step < size_; ++step) {
      const int y = upward ? size_ - 1 - step : step;
      for (int x = right; x >= right - 1; --x) {
        if (function_[y * size_ + x] || i >= total_bits) continue;
        dark_[y * size_ + x] = (codewords[i / 8] >> (7 - i % 8)) & 1;
        ++i;
      }
    }
  }
}

void Matrix::ApplyMask(int mask) {
  for (int y = 0; y < size_; ++y)
    for (int x = 0; x < size_; ++x)
      if (!function_[y * size_ + x] && MaskSelects(mask, x, y)) dark_[y * size_ + x] ^= 1;
  DrawFormatBits(mask);
}

int Matrix::Penalty() const {
  int score = 0;
  for (int i = 0; i < size_; ++i) {
    score += LinePenalty(&dark_[i * size_], 1, size_);  // row i
    score += LinePenalty(&dark_[i], size_, size_);      // column i
  }
  for (int y = 0; y + 1 < size_; ++y) {
    for (int x = 0; x + 1 < size_; ++x) {
      const uint8_t c = dark_[y * size_ + x];
      if (c == dark_[y * size_ + x + 1] && c == dark_[(y + 1) * size_ + x] &&
          c == dark_[(y + 1) * size_ + x + 1])
        score += kBlockPenalty;
    }
  }
  int dark = 0;
  for (uint8_t d : dark_) dark += d;
  const int total = size_ * size_;
  // Whole 5% steps beyond the 45-55% band: ceil(|dark/total - 1/2| / 5%) - 1.
  const int steps = std::max(0, (std::abs(dark * 20 - total * 10) + total - 1) / total - 1);
  score += kBalancePenalty * steps;
  return score;
}

}  // namespace orvane::qrcode
