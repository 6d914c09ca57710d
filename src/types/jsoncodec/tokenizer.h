// An incremental JSON reader that drives a Builder: strict JSON (no
// comments, no trailing commas), at most kMaxDepth levels, invalid UTF-8 in
// strings read as U+FFFD. Bytes arrive in pieces of any size; a token cut by
// the end of a piece is finished from the next one.
//
// Made for the notification stream: the values the Builder ignores (most of
// a network map) are checked for syntax but never decoded, strings without
// escapes reach the Builder as views of the input, and only a token cut at a
// piece's end is copied. Errors read as the Boost.JSON parser's ("invalid
// JSON: syntax error", "... too deep", "... expected hex digit" ...), so the
// whole-text decoders and this one word them alike. Internal to the codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "types/jsoncodec/builder.h"

namespace orvane::jsoncodec::internal {

class Tokenizer {
 public:
  explicit Tokenizer(Builder& builder) : b_(builder) {}

  // Forgets the value read so far; the next byte begins a new one.
  void Reset();

  // Reads `in` up to and including the end of the top-level value (then
  // done()) or all of it. Returns the bytes used, or the error (the
  // Builder's when it refused an event). After an error, call Reset before
  // writing again.
  [[nodiscard]] base::Result<size_t> Write(std::string_view in);

  // The top-level value has ended.
  bool done() const { return expect_ == Expect::kDone; }

 private:
  enum class Expect : uint8_t {
    kValue,             // after ':' or ',' in an array, or at the top
    kFirstValueOrEnd,   // after '['
    kFirstKeyOrEnd,     // after '{'
    kKey,               // after ',' in an object
    kColon,             // after a key
    kCommaOrEnd,        // after a member or element
    kDone,
  };
  // A token that the end of a piece cut: its state waits for the next piece.
  enum class Pending : uint8_t { kNone, kString, kKey, kNumber, kLiteral };

  // Where a string is inside an escape sequence.
  struct StringScan {
    uint8_t escape = 0;  // 0: not in one; see ScanString
    uint16_t high = 0;   // the \u unit being read
    uint16_t low = 0;    // the second unit of a surrogate pair
    bool escaped = false;     // held at least one escape
    bool non_ascii = false;   // held a byte >= 0x80
  };
  enum class Scan : uint8_t { kEnd, kMore, kError };
  // What starting a value led to.
  enum class Began : uint8_t { kError, kObject, kArray, kScalar, kPending };

  Scan ScanString(const char*& p, const char* end, StringScan& st);
  Scan ScanNumber(const char*& p, const char* end);
  Scan ScanLiteral(const char*& p, const char* end);

  // Each returns false on error (err_ set).
  Began BeginValue(const char*& p, const char* end);
  bool RunToken(const char*& p, const char* end);
  // Whole tokens inside the piece, read without the resumable scanners;
  // false (nothing consumed) when the token needs them. The text goes to quick_.
  bool QuickString(const char*& p, const char* end);
  bool QuickInteger(const char*& p, const char* end);
  bool FinishToken(std::string_view raw);
  bool NumberDone(std::string_view text);
  bool EndContainer();
  bool AfterValue();
  bool Syntax(std::string_view what);
  Scan BadToken(std::string_view what) {
    Syntax(what);
    return Scan::kError;
  }
  bool Refused();

  // The text of a string as read (escapes decoded, invalid UTF-8 replaced).
  std::string_view Decoded(std::string_view raw, const StringScan& st);
  std::string_view Rewritten(std::string_view raw, const StringScan& st);

  Builder& b_;
  std::vector<uint8_t> stack_;  // '{' or '[' per open container
  Expect expect_ = Expect::kValue;
  Pending pending_ = Pending::kNone;
  // Inside a value that the Builder ignores: its tokens are checked, not
  // handed over. skip_base_ is the depth at which it ends.
  bool skipping_ = false;
  size_t skip_base_ = 0;

  StringScan str_;
  uint8_t num_state_ = 0;
  int64_t num_exp_ = 0;
  uint8_t lit_ = 0;      // index into the literals
  uint8_t lit_len_ = 0;  // bytes of it matched
  std::string_view quick_;
  std::string carry_;    // the bytes of a cut token kept so far (kept values only)
  bool carried_ = false;  // the pending token began in an earlier piece
  std::string decoded_;  // scratch for strings with escapes
  std::string fixed_;    // scratch for invalid UTF-8
  base::Error err_;
};

}  // namespace orvane::jsoncodec::internal
