/*
 * Implements the JSON tree used to re-encode records. Objects are kept sorted and de-duplicated,
 * so Find and Set can binary-search, and AppendTo writes compact text through AppendJsonString and
 * AppendJsonNumber. ParseJsonObject feeds a boost::json parser into JsonTreeBuilder, which
 * assembles values bottom-up on a stack of frames and converts each number from its literal text.
 * Only a top-level object is returned; anything else yields none.
 */
#include "logvane/json_value.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/json_escapes.h"
#include "base/utf.h"
#include "logvane/json_line_parser.h"

namespace orvane::logvane {

JsonValue JsonValue::Bool(bool b) {
  JsonValue v;
  v.kind_ = Kind::kBool;
  v.b_ = b;
  return v;
}
JsonValue JsonValue::Number(double d) {
  JsonValue v;
  v.kind_ = Kind::kNumber;
  v.num_ = d;
  return v;
}
JsonValue JsonValue::Integer(uint64_t u) {
  JsonValue v;
  v.kind_ = Kind::kInteger;
  v.int_ = u;
  return v;
}
JsonValue JsonValue::String(std::string s) {
  JsonValue v;
  v.kind_ = Kind::kString;
  v.str_ = std::move(s);
  return v;
}
JsonValue JsonValue::Array(std::vector<JsonValue> items) {
  JsonValue v;
  v.kind_ = Kind::kArray;
  v.items_ = std::move(items);
  return v;
}
JsonValue JsonValue::Object(std::vector<Member> members) {
  JsonValue v;
  v.kind_ = Kind::kObject;
  // stable_sort keeps equal names in input order, so the loop below meets the last occurrence last
  // and lets it win; [b:1, a:2, b:3] becomes [a:2, b:3].
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.first < b.first; });
  // A repeated name keeps its last value.
  std::vector<Member> unique;
  unique.reserve(members.size());
  for (auto& m : members) {
    if (!unique.empty() && unique.back().first == m.first) {
      unique.back().second = std::move(m.second);
    } else {
      unique.push_back(std::move(m));
    }
  }
  v.members_ = std::move(unique);
  return v;
}

const JsonValue* JsonValue::Find(std::string_view name) const {
  if (kind_ != Kind::kObject) return nullptr;
  // The binary search depends on members_ being sorted, which Object and Set maintain.
  auto it = std::lower_bound(members_.begin(), members_.end(), name,
                             [](const Member& m, std::string_view n) { return m.first < n; });
  if (it == members_.end() || it->first != name) return nullptr;
  return &it->second;
}

JsonValue* JsonValue::Find(std::string_view name) {
  return const_cast<JsonValue*>(std::as_const(*this).Find(name));
}

void JsonValue::Set(std::string_view name, JsonValue v) {
  // Inserting at the lower_bound position keeps members_ sorted for later Find calls.
  auto it = std::lower_bound(members_.begin(), members_.end(), name,
                             [](const Member& m, std::string_view n) { return m.first < n; });
  if (it != members_.end() && it->first == name) {
    it->second = std::move(v);
  } else {
    members_.insert(it, Member(std::string(name), std::move(v)));
  }
}

void AppendJsonString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;
  size_t i = 0;
  // Bytes needing no escape are copied in runs; run marks where the pending run starts and is
  // moved past each escaped byte.
  auto flush = [&](size_t upto) { out.append(s.data() + run, upto - run); };
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') {
        ++i;
        continue;
      }
      flush(i);
      out.push_back('\\');
      switch (c) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '\b': out.push_back('b'); break;
        case '\f': out.push_back('f'); break;
        case '\n': out.push_back('n'); break;
        case '\r': out.push_back('r'); break;
        case '\t': out.push_back('t'); break;
        default:
          out.append("u00");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xf]);
      }
      run = ++i;
      continue;
    }
    base::DecodedRune r = base::DecodeRune(s.substr(i));
    if (r.rune == 0xFFFD && r.size == 1) {
      flush(i);
      out.append("\\ufffd");
      run = ++i;
      continue;
    }
    if (r.rune == 0x2028 || r.rune == 0x2029) {
      flush(i);
      out.append(r.rune == 0x2028 ? "\\u2028" : "\\u2029");
      i += r.size;
      run = i;
      continue;
    }
    i += r.size;
  }
  flush(s.size());
  out.push_back('"');
}

void AppendJsonNumber(std::string& out, double d) {
  // The shortest digits that read back to d, in exponent form first.
  char buf[64];
  // Scientific format without a precision gives the shortest round-trip digits; 1234.5 becomes
  // "1.2345e+03".
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, r.ptr - buf);
  double a = std::fabs(d);
  // Exponent form below 1e-6 and from 1e21 on; zero takes the plain path.
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    // "1e-07" -> "1e-7"; two exponent digits is only the C convention.
    if (sci.size() >= 4 && sci[sci.size() - 4] == 'e' && sci[sci.size() - 3] == '-' &&
        sci[sci.size() - 2] == '0') {
      out.append(sci.substr(0, sci.size() - 2));
      out.push_back(sci.back());
    } else {
      out.append(sci);
    }
    return;
  }
  // Plain decimal form of the same digits, padded with zeros (never the
  // exact binary expansion).
  size_t e = sci.find('e');
  std::string_view mant = sci.substr(0, e);
  int exp = 0;
  // from_chars does not accept a leading '+', so it is skipped.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exp);
  if (mant.front() == '-') {
    out.push_back('-');
    mant.remove_prefix(1);
  }
  std::string digits;
  for (char c : mant) {
    if (c != '.') digits.push_back(c);
  }
  // Zero returns after any sign, so -0.0 is written as "-0".
  if (d == 0) {
    out.push_back('0');
    return;
  }
  // Worked cases: "1.2345e+03" gives digits 12345 and point 4, so "1234.5". "1.5e-05" gives point
  // -4, so "0.000015". "1.5e+03" gives point 4, past 2 digits, so "1500".
  int point = exp + 1;  // digits before the decimal point
  if (point <= 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-point), '0');
    out.append(digits);
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out.append(digits);
    out.append(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out.append(digits, 0, point);
    out.push_back('.');
    out.append(digits, point);
  }
}

void JsonValue::AppendTo(std::string& out) const {
  switch (kind_) {
    case Kind::kNull: out.append("null"); break;
    case Kind::kBool: out.append(b_ ? "true" : "false"); break;
    case Kind::kNumber: AppendJsonNumber(out, num_); break;
    case Kind::kInteger: {
      char buf[24];
      // 24 bytes hold the 20 digits of the largest uint64_t.
      out.append(buf, std::to_chars(buf, buf + sizeof buf, int_).ptr);
      break;
    }
    case Kind::kString: AppendJsonString(out, str_); break;
    case Kind::kArray:
      out.push_back('[');
      for (size_t i = 0; i < items_.size(); ++i) {
        if (i) out.push_back(',');
        items_[i].AppendTo(out);
      }
      out.push_back(']');
      break;
    case Kind::kObject:
      out.push_back('{');
      for (size_t i = 0; i < members_.size(); ++i) {
        if (i) out.push_back(',');
        AppendJsonString(out, members_[i].first);
        out.push_back(':');
        members_[i].second.AppendTo(out);
      }
      out.push_back('}');
      break;
  }
}

// Builds the tree from the parser's events. Numbers are converted from their
// literal text so that every value is the correctly rounded double.
class JsonTreeBuilder {
 public:
  // No size limits here; only the parser options (the depth limit) constrain input.
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  // One open container: items for an array, or members plus the key waiting for its value.
  struct Frame {
    bool is_object;
    std::vector<JsonValue> items;
    std::vector<JsonValue::Member> members;
    std::string pending_key;
  };

  std::vector<Frame> stack;
  std::optional<JsonValue> result;
  // Parts arrive in chunks across callbacks; they collect here and are cleared when the value
  // completes.
  std::string text;  // string, key or number parts so far

  // Attaches a finished value to the innermost open container, consuming an object's pending key,
  // or makes it the result when none is open.
  bool Put(JsonValue v) {
    if (stack.empty()) {
      result = std::move(v);
      return true;
    }
    Frame& f = stack.back();
    if (f.is_object) {
      f.members.emplace_back(std::move(f.pending_key), std::move(v));
      f.pending_key.clear();
    } else {
      f.items.push_back(std::move(v));
    }
    return true;
  }

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }
  bool on_object_begin(boost::json::error_code&) {
    stack.push_back(Frame{.is_object = true});
    return true;
  }
  bool on_object_end(std::size_t, boost::json::error_code&) {
    // The object is built only when closed, so JsonValue::Object sorts and de-duplicates its
    // members once.
    Frame f = std::move(stack.back());
    stack.pop_back();
    return Put(JsonValue::Object(std::move(f.members)));
  }
  bool on_array_begin(boost::json::error_code&) {
    stack.push_back(Frame{.is_object = false});
    return true;
  }
  bool on_array_end(std::size_t, boost::json::error_code&) {
    Frame f = std::move(stack.back());
    stack.pop_back();
    return Put(JsonValue::Array(std::move(f.items)));
  }
  bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    text.append(s.data(), s.size());
    return true;
  }
  bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    text.append(s.data(), s.size());
    // Keys are made valid UTF-8, so members sort and compare on the text that is written.
    stack.back().pending_key = base::ToValidUtf8(text);
    text.clear();
    return true;
  }
  bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    text.append(s.data(), s.size());
    return true;
  }
  bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    text.append(s.data(), s.size());
    std::string v = base::ValidUtf8(text) ? std::move(text) : base::ToValidUtf8(text);
    text.clear();
    return Put(JsonValue::String(std::move(v)));
  }
  bool on_number_part(boost::json::string_view s, boost::json::error_code&) {
    text.append(s.data(), s.size());
    return true;
  }
  // Converts from the literal text, and integers become Number too; 9007199254740993 reads as
  // 9007199254740992.
  bool Number(boost::json::string_view s, boost::json::error_code& ec) {
    text.append(s.data(), s.size());
    double d = 0;
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 200000
    // libc++ before 20 (the fuzzing build's) has no floating-point
    // from_chars; strtod in the "C" locale reads a JSON number the same way.
    d = std::strtod(text.c_str(), nullptr);
    if (std::isinf(d)) {
      ec = boost::json::error::exponent_overflow;
      return false;
    }
#else
    auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    // Out of range covers both underflow and overflow; strtod returns infinity only on overflow,
    // so "1e400" fails while "1e-400" reads as 0.
    if (r.ec == std::errc::result_out_of_range) {
      // Underflow reads as zero (or a subnormal); overflow is an error.
      errno = 0;
      d = std::strtod(text.c_str(), nullptr);
      if (std::isinf(d)) {
        ec = boost::json::error::exponent_overflow;
        return false;
      }
    } else if (r.ec != std::errc()) {
      ec = boost::json::error::syntax;
      return false;
    }
#endif
    text.clear();
    return Put(JsonValue::Number(d));
  }
  bool on_int64(int64_t, boost::json::string_view s, boost::json::error_code& ec) { return Number(s, ec); }
  bool on_uint64(uint64_t, boost::json::string_view s, boost::json::error_code& ec) { return Number(s, ec); }
  bool on_double(double, boost::json::string_view s, boost::json::error_code& ec) { return Number(s, ec); }
  bool on_bool(bool b, boost::json::error_code&) { return Put(JsonValue::Bool(b)); }
  bool on_null(boost::json::error_code&) { return Put(JsonValue::Null()); }
  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }
};

std::optional<JsonValue> ParseJsonObject(std::string_view text) {
  // The service reads a lone surrogate escape as U+FFFD; so do we, rather
  // than send the line as text.
  std::optional<std::string> rewritten = base::ReplaceLoneSurrogateEscapes(text);
  if (rewritten) text = *rewritten;
  JsonLineParser<JsonTreeBuilder> p;
  if (!p.Parse(text)) return std::nullopt;
  std::optional<JsonValue>& r = p.handler().result;
  // A top-level array, string or number is refused so the caller can wrap the line as text.
  if (!r || r->kind() != JsonValue::Kind::kObject) return std::nullopt;
  return std::move(r);
}

}  // namespace orvane::logvane
