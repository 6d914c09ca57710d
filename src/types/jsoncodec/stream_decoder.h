// Incremental decoding of a stream of JSON values (objects back to back,
// optional white space between them) straight into records, without building
// a document tree. Bytes may arrive in pieces of any size: a value may be
// split across many pieces and one piece may hold several values.
//
// Errors are final: after one, every call returns it again. Not thread-safe;
// one reader drives a decoder.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "types/jsoncodec/type.h"

namespace orvane::jsoncodec {

class StreamDecoder {
 public:
  // Every value of the stream is decoded into `root`; the owner takes the
  // result and resets the object after each completed value. `root.obj`
  // must stay valid for the decoder's life.
  explicit StreamDecoder(Slot root);
  ~StreamDecoder();
  StreamDecoder(StreamDecoder&&) noexcept;
  StreamDecoder& operator=(StreamDecoder&&) noexcept;

  struct Progress {
    size_t consumed = 0;  // bytes of the input used
    bool value_done = false;  // a value ended at input[consumed - 1]
  };

  // Consumes `input` up to and including the end of the next value
  // (value_done), or all of it when no value ends within it.
  [[nodiscard]] base::Result<Progress> Write(std::string_view input);

  // True while a value has begun and not yet ended.
  bool InValue() const;

  // The stream has ended: "EOF" (kind kEof) between values, "unexpected EOF"
  // (kUnexpectedEof) inside one, or the earlier error.
  [[nodiscard]] base::Error Finish();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::jsoncodec
