// Reads a file line by line from its current position. Each line keeps its
// newline; a last line without one is yielded as it is. Empty lines are
// passed over (nobody sends them, and delivered stretches are blanked to
// newlines), so a long blanked stretch costs no call per byte. The buffer starts at
// 4032 bytes and doubles up to 65536, for a line that does not fit or for a
// long run of lines; a longer line stops the reader with a line-too-long
// error.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "logvane/filch/file.h"

namespace orvane::filch {

inline constexpr size_t kInitialLineBuffer = 4032;
inline constexpr size_t kMaxLineSize = 65536;

class LineReader {
 public:
  // Reads `file` (not owned) from its current position.
  explicit LineReader(File* file);

  // The next line, valid until the next call; none when the file is done or
  // reading failed (then err() says why; end of file is no error).
  std::optional<std::string_view> Next();
  const base::Error& err() const { return err_; }
  // Bytes from the starting position up to the end of the last line yielded
  // (or passed over).
  int64_t consumed() const { return base_ + static_cast<int64_t>(start_); }
  // Bytes read from the file so far: where its position stands, relative to
  // the starting position.
  int64_t readTo() const { return base_ + static_cast<int64_t>(end_); }

 private:
  File* file_;
  std::vector<char> buf_;
  int64_t base_ = 0;  // offset of buf_[0] from the starting position
  size_t start_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool done_ = false;
  bool lastReadFilled_ = false;
  base::Error err_;
};

// The error of a line longer than kMaxLineSize.
base::Error LineTooLongError();

}  // namespace orvane::filch
