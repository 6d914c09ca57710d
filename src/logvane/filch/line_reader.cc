#include "logvane/filch/line_reader.h"

#include <algorithm>
#include <cstring>

namespace orvane::filch {

base::Error LineTooLongError() {
  return base::Error("filch: line too long", base::ErrorKind::kInvalidArgument);
}

LineReader::LineReader(File* file) : file_(file), buf_(kInitialLineBuffer) {}

std::optional<std::string_view> LineReader::Next() {
  while (!done_) {
    while (start_ < end_ && buf_[start_] == '\n') ++start_;
    if (start_ < end_) {
      const char* base = buf_.data();
      const void* nl = std::memchr(base + start_, '\n', end_ - start_);
      if (nl != nullptr) {
        size_t stop = static_cast<const char*>(nl) - base + 1;
        std::string_view line(base + start_, stop - start_);
        start_ = stop;
        return line;
      }
      if (eof_) {
        std::string_view line(base + start_, end_ - start_);
        start_ = end_;
        return line;
      }
    } else if (eof_) {
      done_ = true;
      break;
    }
    // Need more bytes: keep the partial line at the front, grow when full.
    if (start_ > 0) {
      base_ += static_cast<int64_t>(start_);
      std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    if (end_ == buf_.size()) {
      if (buf_.size() >= kMaxLineSize) {
        err_ = LineTooLongError();
        done_ = true;
        break;
      }
      buf_.resize(std::min(buf_.size() * 2, kMaxLineSize));
    } else if (lastReadFilled_ && buf_.size() < kMaxLineSize) {
      // The last read filled the buffer, so more is likely waiting: larger
      // reads save system calls. The line limit is unchanged, since only a
      // partial line filling 65536 bytes fails.
      buf_.resize(std::min(buf_.size() * 2, kMaxLineSize));
    }
    base::Result<size_t> n = file_->Read(std::span<char>(buf_.data() + end_, buf_.size() - end_));
    if (!n) {
      // What was read before the failure still comes out.
      err_ = n.error();
      eof_ = true;
      continue;
    }
    if (*n == 0) {
      eof_ = true;
    } else {
      lastReadFilled_ = end_ + *n == buf_.size();
      end_ += *n;
    }
  }
  return std::nullopt;
}

}  // namespace orvane::filch
