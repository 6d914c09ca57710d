// Splits a fuzzer's input into the choices a target needs (split points,
// flags, lengths) and the payload. Every read is total: past the end it
// yields zeros and empty views, so a target never reads out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvane::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(reinterpret_cast<const char*>(data)), size_(size) {}

  bool empty() const { return pos_ == size_; }
  size_t remaining() const { return size_ - pos_; }

  uint8_t Byte() { return pos_ < size_ ? static_cast<uint8_t>(data_[pos_++]) : 0; }
  uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }

  // The next `n` bytes (fewer at the end).
  std::string_view Take(size_t n) {
    n = n < remaining() ? n : remaining();
    std::string_view out(data_ + pos_, n);
    pos_ += n;
    return out;
  }
  std::string_view Rest() { return Take(remaining()); }

  // Up to `max` piece lengths for a payload, one byte each (0 means 1);
  // the payload is then cut into pieces of those lengths in turn.
  std::vector<size_t> PieceSizes(size_t max) {
    std::vector<size_t> sizes(Byte() % (max + 1));
    for (size_t& s : sizes) s = Byte() + size_t{1};
    return sizes;
  }

 private:
  const char* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Cuts `payload` into pieces whose lengths follow `sizes` cyclically; no
// sizes means one piece.
inline std::vector<std::string_view> Cut(std::string_view payload, const std::vector<size_t>& sizes) {
  std::vector<std::string_view> pieces;
  if (sizes.empty()) {
    pieces.push_back(payload);
    return pieces;
  }
  for (size_t i = 0; !payload.empty(); ++i) {
    size_t n = sizes[i % sizes.size()];
    pieces.push_back(payload.substr(0, n));
    payload.remove_prefix(pieces.back().size());
  }
  return pieces;
}

}  // namespace orvane::fuzz
