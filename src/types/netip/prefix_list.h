// A node's addresses or allowed IPs: a list of prefixes that holds two of
// them without a heap block. Nearly every node of a network map has one IPv4
// and one IPv6 address, so a 10,000-node map makes 20,000 fewer heap blocks
// (and frees as many fewer) than with std::vector; exit nodes and subnet
// routers, with more, keep theirs on the heap.
//
// The part of std::vector's interface that callers use: iteration, size,
// indexing, push_back/emplace_back, clear, reserve, comparison. Growing
// invalidates pointers into the list, as with std::vector.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>
#include <type_traits>

#include "types/netip/prefix.h"

namespace orvane::netip {

class PrefixList {
 public:
  using value_type = Prefix;
  using size_type = size_t;
  using iterator = Prefix*;
  using const_iterator = const Prefix*;
  using reference = Prefix&;
  using const_reference = const Prefix&;

  static constexpr size_t kInline = 2;

  PrefixList() = default;
  PrefixList(std::initializer_list<Prefix> init) { Assign(init.begin(), init.size()); }
  PrefixList(const PrefixList& o) { Assign(o.data(), o.size()); }
  PrefixList(PrefixList&& o) noexcept { Take(o); }
  PrefixList& operator=(const PrefixList& o) {
    if (this != &o) {
      clear();
      Assign(o.data(), o.size());
    }
    return *this;
  }
  PrefixList& operator=(PrefixList&& o) noexcept {
    if (this != &o) {
      Free();
      Take(o);
    }
    return *this;
  }
  PrefixList& operator=(std::initializer_list<Prefix> init) {
    clear();
    Assign(init.begin(), init.size());
    return *this;
  }
  ~PrefixList() { Free(); }

  Prefix* data() { return OnHeap() ? heap_ : Inline(); }
  const Prefix* data() const { return OnHeap() ? heap_ : Inline(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }

  iterator begin() { return data(); }
  iterator end() { return data() + size_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  Prefix& operator[](size_t i) { return data()[i]; }
  const Prefix& operator[](size_t i) const { return data()[i]; }
  Prefix& front() { return data()[0]; }
  const Prefix& front() const { return data()[0]; }
  Prefix& back() { return data()[size_ - 1]; }
  const Prefix& back() const { return data()[size_ - 1]; }

  void reserve(size_t n) {
    if (n <= capacity_) return;
    auto* grown = static_cast<Prefix*>(::operator new(n * sizeof(Prefix)));
    std::memcpy(static_cast<void*>(grown), data(), size_ * sizeof(Prefix));
    Free();
    heap_ = grown;
    capacity_ = static_cast<uint32_t>(n);
  }
  void push_back(const Prefix& p) { emplace_back(p); }
  template <class... Args>
  Prefix& emplace_back(Args&&... args) {
    // Made first: the arguments may refer to a prefix of this list, which
    // growing moves.
    Prefix value(std::forward<Args>(args)...);
    if (size_ == capacity_) reserve(size_t{capacity_} * 2);
    Prefix* slot = data() + size_;
    ::new (static_cast<void*>(slot)) Prefix(value);
    ++size_;
    return *slot;
  }
  void pop_back() { --size_; }
  // Keeps the room already held, as std::vector does.
  void clear() { size_ = 0; }

  bool operator==(const PrefixList& o) const { return std::equal(begin(), end(), o.begin(), o.end()); }

 private:
  // Prefixes are copied byte for byte, which is what lets the list move
  // them without constructors.
  static_assert(std::is_trivially_copyable_v<Prefix> && std::is_trivially_destructible_v<Prefix>);

  bool OnHeap() const { return capacity_ > kInline; }
  Prefix* Inline() { return std::launder(reinterpret_cast<Prefix*>(inline_)); }
  const Prefix* Inline() const { return std::launder(reinterpret_cast<const Prefix*>(inline_)); }
  void Assign(const Prefix* from, size_t n) {
    reserve(n);
    std::memcpy(static_cast<void*>(data()), from, n * sizeof(Prefix));
    size_ = static_cast<uint32_t>(n);
  }
  // Takes o's prefixes and leaves o empty; this list holds no heap block.
  void Take(PrefixList& o) {
    size_ = o.size_;
    capacity_ = o.capacity_;
    if (o.OnHeap()) {
      heap_ = o.heap_;
    } else {
      std::memcpy(inline_, o.inline_, size_ * sizeof(Prefix));
    }
    o.size_ = 0;
    o.capacity_ = kInline;
  }
  void Free() {
    if (OnHeap()) ::operator delete(heap_);
    capacity_ = kInline;
  }

  union {
    alignas(Prefix) std::byte inline_[kInline * sizeof(Prefix)];
    Prefix* heap_;
  };
  uint32_t size_ = 0;
  uint32_t capacity_ = kInline;
};

}  // namespace orvane::netip
