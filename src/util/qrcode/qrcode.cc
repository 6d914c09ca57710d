/*
 * Chooses the smallest version whose byte capacity holds the data and builds one unmasked matrix
 * with the interleaved codewords placed. Each mask is then applied to a copy of that matrix. A
 * forced mask is used as given; otherwise all eight masks are scored with Penalty and the lowest
 * is kept. ToCode copies the finished grid into a QrCode.
 */
#include "util/qrcode/qrcode.h"

#include <limits>
#include <optional>

#include "base/format.h"
#include "util/qrcode/codewords.h"
#include "util/qrcode/matrix.h"
#include "util/qrcode/version_table.h"

namespace orvane::qrcode {

namespace {

QrCode ToCode(int version, int mask, const Matrix& m) {
  // Row-major, index y * size + x, the layout QrCode::dark reads.
  std::vector<uint8_t> dark(m.size() * m.size());
  for (int y = 0; y < m.size(); ++y)
    for (int x = 0; x < m.size(); ++x) dark[y * m.size() + x] = m.dark(x, y);
  return QrCode(version, mask, std::move(dark));
}

// Builds the symbol with `forced_mask`, or with the mask of lowest penalty
// (the lowest number on a tie) when none is forced.
base::Result<QrCode> EncodeImpl(std::string_view data, std::optional<int> forced_mask) {
  int version = kMinVersion;
  // The signed 64-bit comparison avoids narrowing a large size to int.
  while (version <= kMaxVersion && static_cast<int64_t>(data.size()) > ByteCapacity(version))
    ++version;
  if (version > kMaxVersion)
    return base::Fail(base::Errorf("qrcode: data too long (%d bytes)", data.size())
                          .WithKind(base::ErrorKind::kInvalidArgument));

  // Built once: each mask works on its own copy, since ApplyMask is meant to run once per matrix.
  Matrix unmasked(version);
  unmasked.PlaceCodewords(InterleavedCodewords(DataCodewords(data, version), version));

  if (forced_mask) {
    Matrix m = unmasked;
    m.ApplyMask(*forced_mask);
    return ToCode(version, *forced_mask, m);
  }
  std::optional<Matrix> best;
  int best_mask = 0;
  int best_penalty = std::numeric_limits<int>::max();
  for (int mask = 0; mask < 8; ++mask) {
    Matrix m = unmasked;
    m.ApplyMask(mask);
    const int penalty = m.Penalty();
    // Strict less-than keeps the lower mask number on a tie.
    if (penalty < best_penalty) {
      best_penalty = penalty;
      best_mask = mask;
      best = std::move(m);
    }
  }
  return ToCode(version, best_mask, *best);
}

}  // namespace

QrCode::QrCode(int version, int mask, std::vector<uint8_t> dark_modules)
    : version_(version), mask_(mask), size_(SymbolSize(version)), dark_(std::move(dark_modules)) {}

base::Result<QrCode> Encode(std::string_view data) { return EncodeImpl(data, std::nullopt); }

base::Result<QrCode> EncodeWithMask(std::string_view data, int mask) {
  // Checked here because MaskSelects treats any number outside 0 to 6 as mask 7.
  if (mask < 0 || mask > 7)
    return base::Fail(
        base::Errorf("qrcode: invalid mask %d", mask).WithKind(base::ErrorKind::kInvalidArgument));
  return EncodeImpl(data, mask);
}

}  // namespace orvane::qrcode
