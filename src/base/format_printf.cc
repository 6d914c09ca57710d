// The directive loop of Sprintf: flags, width, precision, verb, and Go's
// texts for missing, extra and unusable arguments (fmt.doPrintf).
#include "base/format.h"

#include "base/utf.h"

namespace orvane::base {

namespace internal {

namespace {

// Go ignores widths and precisions above this (fmt.tooLarge).
constexpr int kMaxWidth = 1000000;

bool IsNil(const FormatArg& a) { return a.nil_value || (a.error != nullptr && !*a.error); }

// Parses a decimal number at format[i...]; returns -1 when there is none or
// it is too large, and advances i over the digits either way.
int ParseNumber(std::string_view format, size_t& i, bool& any) {
  int n = 0;
  any = false;
  bool too_large = false;
  for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) {
    any = true;
    if (too_large) continue;
    n = n * 10 + (format[i] - '0');
    if (n > kMaxWidth) too_large = true;
  }
  return any && !too_large ? n : -1;
}

std::string ValueText(const FormatArg& a) {
  std::string text;
  FormatDirective directive;
  Formatter f(text, directive);
  a.format(f, a.value);
  return text;
}

void BadVerbFor(std::string& out, std::string_view verb, const FormatArg& a, const FormatDirective& directive) {
  out += "%!";
  out.append(verb);
  out += '(';
  if (IsNil(a)) {
    out += "<nil>";
  } else {
    out.append(a.type_name());
    out += '=';
    FormatDirective v = directive;
    v.verb = 'v';
    v.sharp = false;
    Formatter f(out, v);
    a.format(f, a.value);
  }
  out += ')';
}

// Formats into `out`; records the Error matched by the first %w in `wrapped`.
void Run(std::string_view format, std::span<const FormatArg> args, std::string& out,
         const Error** wrapped) {
  size_t argn = 0;
  const size_t end = format.size();
  size_t i = 0;
  while (i < end) {
    const size_t start = i;
    while (i < end && format[i] != '%') ++i;
    out.append(format.substr(start, i - start));
    if (i >= end) break;
    ++i;  // the '%'

    FormatDirective directive;
    for (; i < end; ++i) {
      const char c = format[i];
      if (c == '#') {
        directive.sharp = true;
      } else if (c == '0') {
        directive.zero = !directive.minus;  // zero padding only to the left
      } else if (c == '+') {
        directive.plus = true;
      } else if (c == '-') {
        directive.minus = true;
        directive.zero = false;
      } else if (c == ' ') {
        directive.space = true;
      } else {
        break;
      }
    }
    bool any = false;
    directive.width = ParseNumber(format, i, any);
    if (i < end && format[i] == '.') {
      ++i;
      const int prec = ParseNumber(format, i, any);
      // "%.f" means precision zero.
      directive.precision = any ? prec : 0;
    }
    if (i >= end) {
      out += "%!(NOVERB)";
      break;
    }

    // The verb is one rune; non-ASCII verbs are never valid but still name
    // themselves in the bad-verb text.
    const DecodedRune verb = DecodeRune(format.substr(i));
    const std::string_view verb_text = format.substr(i, verb.size);
    i += verb.size;

    if (verb.rune == '%') {
      out += '%';  // takes no argument and ignores width and precision
      continue;
    }
    if (argn >= args.size()) {
      out += "%!";
      out.append(verb_text);
      out += "(MISSING)";
      continue;
    }
    const FormatArg& arg = args[argn++];
    if (verb.rune >= 0x80) {
      BadVerbFor(out, verb_text, arg, directive);
      continue;
    }
    directive.verb = static_cast<char>(verb.rune);
    if (directive.verb == 'T') {
      directive.verb = 's';
      Formatter f(out, directive);
      f.FormatString(IsNil(arg) ? std::string_view("<nil>") : arg.type_name());
      continue;
    }
    if (directive.verb == 'w') {
      if (arg.error == nullptr || !*arg.error) {
        BadVerbFor(out, verb_text, arg, directive);
        continue;
      }
      if (wrapped != nullptr && *wrapped == nullptr) *wrapped = arg.error;
      directive.verb = 'v';
    }
    Formatter f(out, directive);
    arg.format(f, arg.value);
  }

  if (argn < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = argn; k < args.size(); ++k) {
      if (k > argn) out += ", ";
      if (IsNil(args[k])) {
        out += "<nil>";
      } else {
        out.append(args[k].type_name());
        out += '=';
        out += ValueText(args[k]);
      }
    }
    out += ')';
  }
}

}  // namespace

std::string FormatImpl(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  Run(format, args, out, nullptr);
  return out;
}

const Error* FindWrapped(std::string_view format, std::span<const FormatArg> args) {
  std::string scratch;
  const Error* wrapped = nullptr;
  Run(format, args, scratch, &wrapped);
  return wrapped;
}

}  // namespace internal

Logf DiscardLogf() {
  return [](const LogLine&) {};
}

}  // namespace orvane::base
