#include "types/jsoncodec/stream_decoder.h"

#include <boost/json/basic_parser_impl.hpp>

#include "types/jsoncodec/sax_handler.h"

namespace orvane::jsoncodec {

class StreamDecoder::Impl {
 public:
  explicit Impl(Slot root) : root_(root), parser_(internal::ParserOptions()) {
    parser_.handler().builder.Reset(root_);
  }

  base::Result<Progress> Write(std::string_view input) {
    if (error_) return base::Fail(error_);
    boost::json::error_code ec;
    size_t n = parser_.write_some(true, input.data(), input.size(), ec);
    if (ec) {
      error_ = internal::ParseError(ec, parser_.handler().builder);
      return base::Fail(error_);
    }
    Progress p{.consumed = n};
    if (parser_.done()) {
      // A value has ended; white space after it that was already consumed
      // belongs to no value.
      p.value_done = true;
      parser_.reset();
      parser_.handler().ClearParts();
      parser_.handler().builder.Reset(root_);
    }
    return p;
  }

  bool InValue() const { return parser_.handler().builder.started(); }

  base::Error Finish() {
    if (error_) return error_;
    error_ = InValue() ? base::UnexpectedEofError() : base::EofError();
    return error_;
  }

 private:
  Slot root_;
  boost::json::basic_parser<internal::SaxHandler> parser_;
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
