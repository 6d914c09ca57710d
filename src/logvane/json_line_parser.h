// Parsing one buffer line as the log service's reader does: deep nesting up
// to 10000 levels, invalid UTF-8 inside strings allowed, one value followed
// by nothing but white space.
#pragma once

#include <boost/json/basic_parser_impl.hpp>
#include <string_view>

namespace orvane::logvane {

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
    opts.max_depth = 10000;
    opts.allow_invalid_utf8 = true;
    return opts;
  }
  boost::json::basic_parser<Handler> parser_;
};

}  // namespace orvane::logvane
