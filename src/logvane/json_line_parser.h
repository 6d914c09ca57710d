// Parsing one buffer line as the log service's reader does: invalid UTF-8
// inside strings allowed, one value followed by nothing but white space; but
// nesting only to kMaxJsonDepth levels.
#pragma once

#include <boost/json/basic_parser_impl.hpp>
#include <string_view>

namespace orvane::logvane {

// The deepest nesting a line may have to be read as JSON (the outermost
// object or array counts as 1). The parser and the record's copy, write and
// free all recurse once per level, and a log line may be written from any
// thread, whose stack is 1 MiB on Windows: 1000 levels take well under half
// of that even in the sanitizer build (about 400 bytes a level there). The
// service would read 10000; deeper lines travel as text records instead.
inline constexpr int kMaxJsonDepth = 1000;

template <class Handler>
class JsonLineParser {
 public:
  JsonLineParser() : parser_(Options()) {}

  // True when `text` is exactly one well-formed JSON value (white space
  // around it allowed); the handler has seen it then.
  bool Parse(std::string_view text) {
    boost::json::error_code ec;
    size_t n = parser_.write_some(false, text.data(), text.size(), ec);
    if (ec || !parser_.done()) return false;
    for (char c : text.substr(n)) {
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    }
    return true;
  }
  Handler& handler() { return parser_.handler(); }

 private:
  static boost::json::parse_options Options() {
    boost::json::parse_options opts;
    opts.max_depth = kMaxJsonDepth;
    opts.allow_invalid_utf8 = true;
    return opts;
  }
  boost::json::basic_parser<Handler> parser_;
};

}  // namespace orvane::logvane
