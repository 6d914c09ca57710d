#include "types/netip/prefix.h"

#include <array>

#include "base/format.h"
#include "types/netip/addr_parse.h"

namespace orvane::netip {
namespace {

// The form nearly every prefix of a network map has, "a.b.c.d/n", read in
// one pass with no intermediate results. False for anything else, valid or
// not: the general parser then reads it and words any error.
bool ParseV4PrefixQuick(std::string_view text, Prefix& out) {
  const char* p = text.data();
  const char* end = p + text.size();
  uint8_t b[4];
  for (int field = 0; field < 4; ++field) {
    // One to three digits, no leading zero, at most 255; then '.' or '/'.
    if (p == end || *p < '0' || *p > '9') return false;
    unsigned v = static_cast<unsigned>(*p++ - '0');
    if (v != 0) {
      for (int more = 0; more < 2 && p != end && *p >= '0' && *p <= '9'; ++more) v = v * 10 + static_cast<unsigned>(*p++ - '0');
      if (v > 255) return false;
    }
    b[field] = static_cast<uint8_t>(v);
    if (p == end || *p++ != (field < 3 ? '.' : '/')) return false;
  }
  // The bits: "0".."32", no leading zero, and nothing after them.
  if (p == end || *p < '0' || *p > '9') return false;
  int bits = *p++ - '0';
  if (p != end && bits != 0) {
    if (*p < '0' || *p > '9') return false;
    bits = bits * 10 + (*p++ - '0');
  }
  if (p != end || bits > 32) return false;
  out = Prefix(Addr::V4(b[0], b[1], b[2], b[3]), bits);
  return true;
}

// A prefix length: one to three decimal digits, without a sign or a leading
// zero (either would make two texts for one prefix); -1 for anything else.
int ParseBits(std::string_view text) {
  if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == '0')) return -1;
  int bits = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    bits = bits * 10 + (c - '0');
  }
  return bits;
}

// The same for "<IPv6 address>/n": a map's IPv6 addresses and routes, half
// of its prefixes. The IPv6 reader accepts no text that ParseAddr would read
// another way: it refuses zones, needs a colon, and takes a dotted part only
// after one.
bool ParseV6PrefixQuick(std::string_view text, Prefix& out) {
  size_t slash = text.rfind('/');
  if (slash == std::string_view::npos) return false;
  std::string_view addr = text.substr(0, slash);
  int bits = ParseBits(text.substr(slash + 1));
  if (bits < 0 || bits > 128) return false;
  std::array<uint8_t, 16> ip{};
  if (!internal::ParseV6(addr, ip).empty()) return false;
  out = Prefix(Addr::V6(ip), bits);
  return true;
}

// Anything the quick readers did not take, with the errors' wording.
base::Result<Prefix> ParsePrefixInFull(std::string_view text) {
  auto fail = [&](std::string_view why) {
    return base::Fail(base::Errorf("netip.ParsePrefix(%q): %s", text, why));
  };
  size_t slash = text.rfind('/');
  if (slash == std::string_view::npos) return fail("no '/'");
  auto addr = ParseAddr(text.substr(0, slash));
  if (!addr) return fail(addr.error().message());
  std::string_view bits_text = text.substr(slash + 1);
  int bits = ParseBits(bits_text);
  if (bits < 0) return fail(base::Sprintf("bad bits after slash: %q", bits_text));
  if (bits > addr->BitLen()) return fail("prefix length out of range");
  return Prefix(*addr, bits);
}

}  // namespace

Prefix::Prefix(Addr addr, int bits) {
  if (addr.IsValid() && bits >= 0 && bits <= addr.BitLen()) {
    addr_ = addr;
    bits_ = static_cast<int16_t>(bits);
  }
}

std::string Prefix::String() const {
  if (!IsValid()) return "invalid Prefix";
  std::string s;
  AppendText(s, *this);
  return s;
}

base::Result<Prefix> ParsePrefix(std::string_view text) {
  if (Prefix quick; ParseV4PrefixQuick(text, quick) || ParseV6PrefixQuick(text, quick)) return quick;
  return ParsePrefixInFull(text);
}

Prefix AllIPv4() { return Prefix(Addr::V4(0, 0, 0, 0), 0); }
Prefix AllIPv6() { return Prefix(Addr::V6({}), 0); }

base::Error UnmarshalText(std::string_view text, Prefix& out) {
  if (text.empty()) {
    out = Prefix();
    return {};
  }
  if (ParseV4PrefixQuick(text, out) || ParseV6PrefixQuick(text, out)) return {};
  auto p = ParsePrefixInFull(text);
  if (!p) return p.error();
  out = *p;
  return {};
}

void AppendText(std::string& out, const Prefix& p) {
  if (!p.IsValid()) return;
  AppendText(out, p.addr());
  out.push_back('/');
  out.append(std::to_string(p.bits()));
}

void FormatValue(base::Formatter& f, const Prefix& p) { f.FormatString(p.String()); }

}  // namespace orvane::netip
