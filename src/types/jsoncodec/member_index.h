// A hash table of a record's member names, built once per decoder for each
// record type it meets: finding a member costs one hash and at most a few
// compares instead of a walk over the whole member table (a network map's
// nodes carry three times more members than the records keep), and with the
// names remembered by position, one compare. Internal to the codec; one
// decoder (one thread) uses an index.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "types/jsoncodec/type.h"

namespace orvane::jsoncodec::internal {

class MemberIndex {
 public:
  // Records with embedded members or a repeated name are not indexed
  // (Indexable false); their members are found with FindMember.
  static bool Indexable(const Type& record);
  explicit MemberIndex(const Type& record);

  const Type* record() const { return record_; }
  // The member named `key`, or null.
  const Field* Find(std::string_view key) const;
  // The member named `key` as the `position`-th member of an object (0 for
  // the first), or null. A writer sends every object of a type with the same
  // names in the same order, unknown ones included (a network map's
  // thousands of nodes): the name last met at each position is remembered,
  // so a member costs one compare of names instead of a hash and a probe.
  const Field* FindAt(std::string_view key, size_t position) {
    if (position < order_.size()) {
      const Seen& seen = order_[position];
      if (seen.name.size() == key.size() && SameBytes(seen.name.data(), key.data(), key.size())) return seen.field;
    }
    return Remember(key, position);
  }

 private:
  // Member names are short: compared as two loads that overlap in the
  // middle, without a library call or a loop over their lengths (which
  // vary from member to member and defeat branch prediction).
  template <class Word>
  static bool SameEnds(const char* a, const char* b, size_t n) {
    Word x0, y0, x1, y1;
    std::memcpy(&x0, a, sizeof(Word));
    std::memcpy(&y0, b, sizeof(Word));
    std::memcpy(&x1, a + n - sizeof(Word), sizeof(Word));
    std::memcpy(&y1, b + n - sizeof(Word), sizeof(Word));
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
  }
  static bool SameBytes(const char* a, const char* b, size_t n) {
    if (n >= 8) {
      for (; n > 16; a += 8, b += 8, n -= 8) {
        if (!SameEnds<uint64_t>(a, b, 8)) return false;
      }
      return SameEnds<uint64_t>(a, b, n);
    }
    if (n >= 4) return SameEnds<uint32_t>(a, b, n);
    if (n == 0) return true;
    return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
  }

  // FindAt when the name at `position` is not the one remembered there.
  const Field* Remember(std::string_view key, size_t position);

  static size_t Hash(std::string_view key);

  // A name met at one position and what it named (null: not a member).
  struct Seen {
    std::string name;
    const Field* field;
  };
  // Objects with more members than this are looked up by hash past it.
  static constexpr size_t kMaxRemembered = 64;
  static constexpr size_t kMaxRememberedName = 64;

  const Type* record_;
  std::vector<uint8_t> slots_;  // 1 + index into record_->fields, 0 = empty
  size_t mask_ = 0;
  std::vector<Seen> order_;  // by position in the object
};

// The indexes one decoder has built, by record type. A record type is
// indexed when it comes a second time: a single small record is found
// faster by the table walk than by building an index first.
class MemberIndexes {
 public:
  // The index of `record`, or null (not indexable, or not yet worth it).
  MemberIndex* For(const Type& record);

 private:
  struct Entry {
    const Type* record;
    bool indexable;
    std::unique_ptr<MemberIndex> index;  // frames keep pointers to it
  };
  std::vector<Entry> entries_;
};

}  // namespace orvane::jsoncodec::internal
