// The handler that Boost.JSON's basic_parser drives: joins the pieces of
// keys, strings and numbers that arrive split and hands whole events to a
// Builder. Internal to the codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json/basic_parser.hpp>
#include <boost/json/error.hpp>

#include "base/utf.h"
#include "types/jsoncodec/builder.h"

namespace orvane::jsoncodec::internal {

class SaxHandler {
 public:
  using error_code = boost::json::error_code;
  using string_view = boost::json::string_view;

  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  Builder builder;

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_object_begin(error_code& ec) { return Check(builder.BeginObject(), ec); }
  bool on_object_end(std::size_t, error_code& ec) { return Check(builder.EndObject(), ec); }
  bool on_array_begin(error_code& ec) { return Check(builder.BeginArray(), ec); }
  bool on_array_end(std::size_t, error_code& ec) { return Check(builder.EndArray(), ec); }

  bool on_key_part(string_view s, std::size_t, error_code&) {
    part_.append(s.data(), s.size());
    return true;
  }
  bool on_key(string_view s, std::size_t, error_code& ec) {
    if (part_.empty()) return Check(builder.Key(Valid(View(s))), ec);
    part_.append(s.data(), s.size());
    bool ok = builder.Key(Valid(part_));
    part_.clear();
    return Check(ok, ec);
  }
  bool on_string_part(string_view s, std::size_t, error_code&) {
    // Pieces of a string nobody keeps need not be joined.
    if (!builder.IgnoringScalars()) part_.append(s.data(), s.size());
    return true;
  }
  bool on_string(string_view s, std::size_t, error_code& ec) {
    if (builder.IgnoringScalars()) {
      part_.clear();
      return Check(builder.String(View(s)), ec);
    }
    if (part_.empty()) return Check(builder.String(Valid(View(s))), ec);
    part_.append(s.data(), s.size());
    bool ok = builder.String(Valid(part_));
    part_.clear();
    return Check(ok, ec);
  }

  bool on_number_part(string_view s, error_code&) {
    number_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(int64_t v, string_view s, error_code& ec) {
    Number n{.kind = Number::Kind::kInt, .i = v};
    return OnNumber(n, s, ec);
  }
  bool on_uint64(uint64_t v, string_view s, error_code& ec) {
    Number n{.kind = Number::Kind::kUint, .u = v};
    return OnNumber(n, s, ec);
  }
  bool on_double(double v, string_view s, error_code& ec) {
    Number n{.kind = Number::Kind::kDouble, .d = v};
    return OnNumber(n, s, ec);
  }
  bool on_bool(bool b, error_code& ec) { return Check(builder.Bool(b), ec); }
  bool on_null(error_code& ec) { return Check(builder.Null(), ec); }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }

  // Drops half-joined pieces (after an error or a reset).
  void ClearParts() {
    part_.clear();
    number_.clear();
  }

 private:
  static std::string_view View(string_view s) { return std::string_view(s.data(), s.size()); }

  // The parser lets invalid UTF-8 through (ParserOptions); each invalid byte
  // becomes U+FFFD here, once the pieces of a string are joined.
  std::string_view Valid(std::string_view s) {
    if (base::ValidUtf8(s)) return s;
    fixed_ = base::ToValidUtf8(s);
    return fixed_;
  }

  bool OnNumber(Number& n, string_view s, error_code& ec) {
    if (number_.empty()) {
      n.text = View(s);
      return Check(builder.Number(n), ec);
    }
    number_.append(s.data(), s.size());
    n.text = number_;
    bool ok = builder.Number(n);
    number_.clear();
    return Check(ok, ec);
  }

  static bool Check(bool ok, error_code& ec) {
    // The Builder keeps the real error; the parser only needs to stop.
    if (!ok) ec = boost::json::error::exception;
    return ok;
  }

  std::string part_;
  std::string number_;
  std::string fixed_;
};

// The parser's options for the daemon's JSON: strict, at most kMaxDepth
// levels deep.
boost::json::parse_options ParserOptions();

// Turns a parser error into the codec's error: the Builder's when it stopped
// the parser, otherwise the parser's own.
base::Error ParseError(const boost::json::error_code& ec, const Builder& b);

}  // namespace orvane::jsoncodec::internal
