// A 64-bit fingerprint of a sequence of values, for telling quickly whether
// what a menu shows changed: the readings of a map fingerprint what they
// found off the UI thread, and the UI thread compares one number. Not a
// cryptographic hash; a collision leaves a change unseen until the next one.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orvane::ui {

// Folds words in order (each step a multiply and a rotation, so that the
// same words in another order give another value); Value() mixes the end.
// Run for every listed peer of every new map: bytes go in eight at a time.
class Fingerprint {
 public:
  void Add(uint64_t v) { h_ = std::rotl((h_ ^ v) * 0x9e3779b97f4a7c15ULL, 29); }
  // The length goes in too, so that ("ab", "c") and ("a", "bc") differ.
  void Add(std::string_view s) {
    Add(static_cast<uint64_t>(s.size()));
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      Add(w);
    }
    if (i < s.size()) {
      uint64_t w = 0;
      std::memcpy(&w, s.data() + i, s.size() - i);
      Add(w);
    }
  }
  template <size_t N>
  void Add(const std::array<uint8_t, N>& bytes) {
    Add(std::string_view(reinterpret_cast<const char*>(bytes.data()), N));
  }
  uint64_t Value() const { return Mix(h_); }

 private:
  // splitmix64's finaliser: spreads every input bit over the whole word.
  static uint64_t Mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
  }
  uint64_t h_ = 0x243f6a8885a308d3ULL;  // not 0, which a zero word would keep
};

}  // namespace orvane::ui
