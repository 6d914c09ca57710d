// A hash table of a record's member names, built once per decoder for each
// record type it meets: finding a member costs one hash and at most a few
// compares instead of a walk over the whole member table (a network map's
// nodes carry three times more members than the records keep). Internal to
// the codec.
#pragma once

#include <cstdint>
#include <memory>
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
  // The same, trying first the member at `next` (a writer sends members in
  // table order); `next` then moves past the member found.
  const Field* Find(std::string_view key, size_t& next) const;

 private:
  static size_t Hash(std::string_view key);

  const Type* record_;
  std::vector<uint8_t> slots_;  // 1 + index into record_->fields, 0 = empty
  size_t mask_ = 0;
};

// The indexes one decoder has built, by record type. A record type is
// indexed when it comes a second time: a single small record is found
// faster by the table walk than by building an index first.
class MemberIndexes {
 public:
  // The index of `record`, or null (not indexable, or not yet worth it).
  const MemberIndex* For(const Type& record);

 private:
  struct Entry {
    const Type* record;
    bool indexable;
    std::unique_ptr<MemberIndex> index;  // frames keep pointers to it
  };
  std::vector<Entry> entries_;
};

}  // namespace orvane::jsoncodec::internal
