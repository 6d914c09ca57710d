// Whole-text JSON decoding and encoding of anything that has a Type.
//
// Decoding errors: syntax errors carry the parser's text ("syntax error",
// "incomplete JSON" ...); a JSON kind that does not fit reads
// "json: cannot unmarshal <kind> into Go struct field <Record>.<Member> of type <type>"
// (or "... into Go value of type <type>" at the top level); value errors
// (key, address, time texts) are returned as their own text. On error the
// target may be partly filled.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "types/jsoncodec/type.h"

namespace boost::json {
class value;
}

namespace orvane::jsoncodec {

// The deepest nesting accepted; deeper documents fail with the parser's
// "too deep" error instead of exhausting a thread's stack.
inline constexpr size_t kMaxDepth = 1000;

// Decodes exactly one JSON value (white space around it allowed) into `root`.
[[nodiscard]] base::Error UnmarshalInto(std::string_view json, Slot root);

template <class T>
[[nodiscard]] base::Error Unmarshal(std::string_view json, T& out) {
  return UnmarshalInto(json, Slot{&TypeOf<T>(), &out});
}

// Fills `root` from an already parsed value, with the same rules.
[[nodiscard]] base::Error DecodeDom(const boost::json::value& v, Slot root);

template <class T>
[[nodiscard]] base::Error FromDom(const boost::json::value& v, T& out) {
  return DecodeDom(v, Slot{&TypeOf<T>(), &out});
}

// The JSON text of a value.
template <class T>
std::string Marshal(const T& v) {
  std::string out;
  Writer w(out);
  TypeOf<T>().encode(&v, w);
  return out;
}

}  // namespace orvane::jsoncodec
