// Fills records from a sequence of JSON events (the parser's or a document
// walk's). Internal to the codec.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "types/jsoncodec/member_index.h"
#include "types/jsoncodec/type.h"

namespace orvane::jsoncodec::internal {

class Builder {
 public:
  Builder() = default;
  explicit Builder(Slot root) { Reset(root); }

  // Starts a new value that goes into `root`.
  void Reset(Slot root);

  // Each returns false once an error has been recorded (see error()).
  bool BeginObject();
  bool Key(std::string_view key);
  bool EndObject();
  bool BeginArray();
  bool EndArray();
  bool String(std::string_view s);
  bool Bool(bool b);
  bool Number(const jsoncodec::Number& n);
  bool Null();

  // True once the first event of the value has arrived.
  bool started() const { return started_; }
  // True when the next string would be dropped (skipped subtree or member).
  bool IgnoringScalars() const;
  // True when the whole next value would be dropped (skipped subtree,
  // unknown member, or a member ignored when read); asking changes nothing.
  bool NextIgnored() const {
    if (skip_ > 0) return true;
    // An element always lands somewhere; the root too.
    if (stack_.empty() || stack_.back().is_array) return false;
    return pending_.slot.type == nullptr || pending_.slot.type->ignore_on_read;
  }
  const base::Error& error() const { return error_; }

 private:
  struct Frame {
    Slot slot;
    bool is_array = false;
    MemberIndex* index = nullptr;  // a record's, when indexable
    size_t members = 0;            // member names met so far in this object
    // The record and member this container sits in, for error texts.
    std::string_view owner_record;
    std::string_view owner_field;
  };
  // Where the next value goes, with the record and member naming it.
  struct Target {
    Slot slot;
    std::string_view record;
    std::string_view field;
  };

  // The length a long list had when it last ended, by the record and
  // member holding it: the next list there (a new network map's peers)
  // starts with room for as many, instead of growing step by step and
  // moving its records at each step.
  struct ListLength {
    const Type* list;
    std::string_view record;
    std::string_view field;
    size_t length;
  };
  static constexpr size_t kLongList = 64;

  Target Next();
  void NoteListEnd(const Frame& f);
  size_t LastLength(const Type* list, std::string_view record, std::string_view field) const;
  bool Fail(Outcome outcome, std::string_view json_kind, const Target& t);

  std::vector<Frame> stack_;
  Target pending_;   // set by Key (or Reset for the root)
  int skip_ = 0;     // depth inside a skipped container
  bool started_ = false;
  base::Error error_;
  base::Error value_error_;  // scratch for Type callbacks
  MemberIndexes indexes_;
  std::vector<ListLength> list_lengths_;  // kept across Reset
};

}  // namespace orvane::jsoncodec::internal
