#include "types/jsoncodec/member_index.h"

#include <algorithm>
#include <bit>

namespace orvane::jsoncodec::internal {

bool MemberIndex::Indexable(const Type& record) {
  const auto& fields = record.fields;
  if (fields.size() >= 255) return false;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name.empty()) return false;
    // A repeated name: the table walk's first-match rule decides.
    for (size_t j = 0; j < i; ++j) {
      if (fields[j].name == fields[i].name) return false;
    }
  }
  return true;
}

size_t MemberIndex::Hash(std::string_view key) {
  size_t h = key.size();
  if (!key.empty()) {
    auto at = [&](size_t i) { return static_cast<unsigned char>(key[i]); };
    h = h * 31 + at(0);
    h = h * 31 + at(key.size() - 1);
    h = h * 31 + at(key.size() / 2);
  }
  return h * 0x9E3779B97F4A7C15ULL >> 32;
}

MemberIndex::MemberIndex(const Type& record) : record_(&record) {
  // At most a quarter full, so a missing name usually lands on an empty slot.
  size_t size = std::bit_ceil(std::max<size_t>(16, record.fields.size() * 4));
  slots_.assign(size, 0);
  mask_ = size - 1;
  for (size_t i = 0; i < record.fields.size(); ++i) {
    size_t s = Hash(record.fields[i].name) & mask_;
    while (slots_[s] != 0) s = (s + 1) & mask_;
    slots_[s] = static_cast<uint8_t>(i + 1);
  }
}

const Field* MemberIndex::Find(std::string_view key) const {
  for (size_t s = Hash(key) & mask_; slots_[s] != 0; s = (s + 1) & mask_) {
    const Field& f = record_->fields[slots_[s] - 1];
    if (f.name.size() == key.size() && SameBytes(f.name.data(), key.data(), key.size())) return &f;
  }
  return nullptr;
}

const Field* MemberIndex::Remember(std::string_view key, size_t position) {
  // A long name is no member's (members have short names); keeping it
  // would let outside input park large texts here.
  if (key.size() > kMaxRememberedName) return Find(key);
  if (position < order_.size()) {
    // Another writer's order, or an object with a member more or less:
    // this position now remembers the newer name.
    Seen& seen = order_[position];
    seen.name.assign(key);
    seen.field = Find(key);
    return seen.field;
  }
  const Field* f = Find(key);
  if (position == order_.size() && position < kMaxRemembered) order_.push_back(Seen{std::string(key), f});
  return f;
}

MemberIndex* MemberIndexes::For(const Type& record) {
  for (Entry& e : entries_) {
    if (e.record != &record) continue;
    if (!e.index && e.indexable) e.index = std::make_unique<MemberIndex>(record);
    return e.index.get();
  }
  entries_.push_back(Entry{&record, MemberIndex::Indexable(record), nullptr});
  return nullptr;
}

}  // namespace orvane::jsoncodec::internal
