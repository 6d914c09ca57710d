/*
 * Feeds each piece of input to a Tokenizer, which drives a Builder that fills the root slot. When
 * a value ends, both are reset to the same root so the next bytes start a new value. The first
 * error is kept and returned by every later call.
 */
#include "types/jsoncodec/stream_decoder.h"

#include "types/jsoncodec/builder.h"
#include "types/jsoncodec/tokenizer.h"

namespace orvane::jsoncodec {

class StreamDecoder::Impl {
 public:
  // tokenizer_ keeps builder_, so builder_ must stay declared before it.
  explicit Impl(Slot root) : root_(root), tokenizer_(builder_) { builder_.Reset(root_); }

  base::Result<Progress> Write(std::string_view input) {
    if (error_) return base::Fail(error_);
    auto n = tokenizer_.Write(input);
    if (!n) {
      error_ = n.error();
      return base::Fail(error_);
    }
    Progress p{.consumed = *n};
    if (tokenizer_.done()) {
      p.value_done = true;
      tokenizer_.Reset();
      builder_.Reset(root_);
    }
    return p;
  }

  bool InValue() const { return builder_.started(); }

  base::Error Finish() {
    if (error_) return error_;
    // Stored too, so any later Write fails with this end-of-stream error.
    error_ = InValue() ? base::UnexpectedEofError() : base::EofError();
    return error_;
  }

 private:
  Slot root_;
  internal::Builder builder_;
  internal::Tokenizer tokenizer_;
  base::Error error_;
};

StreamDecoder::StreamDecoder(Slot root) : impl_(std::make_unique<Impl>(root)) {}
StreamDecoder::~StreamDecoder() = default;
StreamDecoder::StreamDecoder(StreamDecoder&&) noexcept = default;
StreamDecoder& StreamDecoder::operator=(StreamDecoder&&) noexcept = default;

base::Result<StreamDecoder::Progress> StreamDecoder::Write(std::string_view input) { return impl_->Write(input); }
bool StreamDecoder::InValue() const { return impl_->InValue(); }
base::Error StreamDecoder::Finish() { return impl_->Finish(); }

}  // namespace orvane::jsoncodec
