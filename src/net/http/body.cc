/*
 * Provides an in-memory Reader, a progress-reporting Reader wrapper and two helpers that drain a
 * Body into a string. StringReaderImpl hands out its owned bytes from a cursor. ProgressReaderImpl
 * forwards each Read to the wrapped reader and reports every successful count. ReadAll and
 * ReadAtMost loop on Body::Read through a fixed stack buffer, treating an error of kind kEof as
 * the normal end and passing any other error up.
 */
#include "net/http/body.h"

#include <algorithm>
#include <cstring>

#include "base/format.h"

namespace orvane::net::http {
namespace {

constexpr size_t kReadChunk = 32 * 1024;

class StringReaderImpl final : public Reader {
 public:
  explicit StringReaderImpl(std::string data) : data_(std::move(data)) {}
  base::Result<size_t> Read(const base::Context&, std::span<char> buf) override {
    // Once every byte has been handed out, each call returns kEof; an empty string gives kEof on
    // the first call.
    if (pos_ >= data_.size()) return base::Fail(base::EofError());
    size_t n = std::min(buf.size(), data_.size() - pos_);
    std::memcpy(buf.data(), data_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string data_;
  size_t pos_ = 0;
};

class ProgressReaderImpl final : public Reader {
 public:
  ProgressReaderImpl(std::unique_ptr<Reader> inner, std::function<void(int64_t)> progress)
      : inner_(std::move(inner)), progress_(std::move(progress)) {}
  base::Result<size_t> Read(const base::Context& ctx, std::span<char> buf) override {
    auto n = inner_->Read(ctx, buf);
    // Only successful reads are reported; kEof and other errors pass through uncounted.
    if (n && progress_) progress_(static_cast<int64_t>(*n));
    return n;
  }

 private:
  std::unique_ptr<Reader> inner_;
  std::function<void(int64_t)> progress_;
};

}  // namespace

std::unique_ptr<Reader> StringReader(std::string data) { return std::make_unique<StringReaderImpl>(std::move(data)); }

std::unique_ptr<Reader> ProgressReader(std::unique_ptr<Reader> inner, std::function<void(int64_t)> progress) {
  return std::make_unique<ProgressReaderImpl>(std::move(inner), std::move(progress));
}

base::Result<std::string> ReadAll(const base::Context& ctx, Body& body, size_t limit) {
  std::string out;
  char buf[kReadChunk];
  for (;;) {
    auto n = body.Read(ctx, buf);
    if (!n) {
      if (base::Is(n.error(), base::ErrorKind::kEof)) return out;
      return base::Fail(n.error());
    }
    // The limit is checked before appending. With limit 10, 8 bytes held and a read of 3, the
    // total of 11 exceeds 10 and the call fails, dropping the collected bytes; a body of exactly
    // limit bytes succeeds.
    if (out.size() + *n > limit) {
      return base::Fail(base::Errorf("http: body exceeds %d bytes", limit).WithKind(base::ErrorKind::kInvalidArgument));
    }
    out.append(buf, *n);
  }
}

base::Result<std::string> ReadAtMost(const base::Context& ctx, Body& body, size_t limit) {
  std::string out;
  char buf[kReadChunk];
  // The loop stops once limit bytes are held without waiting for kEof, so the body is left
  // unfinished. The value want keeps the last read from overshooting: limit 2048 asks for 2048,
  // not the whole buffer.
  while (out.size() < limit) {
    size_t want = std::min(sizeof buf, limit - out.size());
    auto n = body.Read(ctx, std::span<char>(buf, want));
    if (!n) {
      if (base::Is(n.error(), base::ErrorKind::kEof)) break;
      return base::Fail(n.error());
    }
    out.append(buf, *n);
  }
  return out;
}

}  // namespace orvane::net::http
