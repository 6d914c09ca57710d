#include "types/jsoncodec/decode.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value.hpp>

#include "base/format.h"
#include "base/json_escapes.h"
#include "types/jsoncodec/sax_handler.h"

namespace orvane::jsoncodec {
namespace internal {

boost::json::parse_options ParserOptions() {
  boost::json::parse_options opt;
  // Far beyond any record the daemon sends, and shallow enough that parsing
  // and walking a hostile document fit a 1 MiB thread stack.
  opt.max_depth = kMaxDepth;
  // Invalid UTF-8 in a string becomes U+FFFD (SaxHandler) instead of
  // failing the document, as the daemon's own decoder reads it: one bad
  // name must not hide every other entry of a list.
  opt.allow_invalid_utf8 = true;
  return opt;
}

base::Error ParseError(const boost::json::error_code& ec, const Builder& b) {
  if (b.error()) return b.error();
  if (ec == boost::json::error::incomplete) return base::UnexpectedEofError();
  return base::Errorf("invalid JSON: %s", ec.message());
}

namespace {

bool Walk(const boost::json::value& v, Builder& b) {
  switch (v.kind()) {
    case boost::json::kind::null:
      return b.Null();
    case boost::json::kind::bool_:
      return b.Bool(v.get_bool());
    case boost::json::kind::int64:
      return b.Number(Number{.kind = Number::Kind::kInt, .i = v.get_int64()});
    case boost::json::kind::uint64: {
      uint64_t u = v.get_uint64();
      // The parser stores only numbers above the int64 range as uint64.
      if (u <= static_cast<uint64_t>(INT64_MAX)) {
        return b.Number(Number{.kind = Number::Kind::kInt, .i = static_cast<int64_t>(u)});
      }
      return b.Number(Number{.kind = Number::Kind::kUint, .u = u});
    }
    case boost::json::kind::double_:
      return b.Number(Number{.kind = Number::Kind::kDouble, .d = v.get_double()});
    case boost::json::kind::string: {
      const auto& s = v.get_string();
      return b.String(std::string_view(s.data(), s.size()));
    }
    case boost::json::kind::array:
      if (!b.BeginArray()) return false;
      for (const auto& e : v.get_array()) {
        if (!Walk(e, b)) return false;
      }
      return b.EndArray();
    case boost::json::kind::object:
      if (!b.BeginObject()) return false;
      for (const auto& kv : v.get_object()) {
        if (!b.Key(std::string_view(kv.key().data(), kv.key().size()))) return false;
        if (!Walk(kv.value(), b)) return false;
      }
      return b.EndObject();
  }
  return false;
}

}  // namespace
}  // namespace internal

base::Error UnmarshalInto(std::string_view json, Slot root) {
  // A lone surrogate escape reads as U+FFFD too; the rewrite keeps every
  // offset, so errors still point into the caller's text.
  std::optional<std::string> rewritten = base::ReplaceLoneSurrogateEscapes(json);
  if (rewritten) json = *rewritten;
  boost::json::basic_parser<internal::SaxHandler> p(internal::ParserOptions());
  p.handler().builder.Reset(root);
  boost::json::error_code ec;
  size_t n = p.write_some(false, json.data(), json.size(), ec);
  if (ec) {
    if (ec == boost::json::error::incomplete && !p.handler().builder.error()) {
      return base::Error("unexpected end of JSON input");
    }
    return internal::ParseError(ec, p.handler().builder);
  }
  if (n < json.size()) {
    return base::Errorf("invalid character %q after top-level value", std::string(1, json[n]));
  }
  return {};
}

base::Error DecodeDom(const boost::json::value& v, Slot root) {
  internal::Builder b(root);
  if (!internal::Walk(v, b)) return b.error();
  return {};
}

}  // namespace orvane::jsoncodec
