/*
 * Converts a cached response to and from its file form: an HTTP/1.1 message in which the framing
 * fields are replaced by one Content-Length and a receipt-time field. Serialize writes the status
 * line, the remaining header lines, the receipt time and the length, in that order. Parse reads
 * that form back strictly. It refuses a head with no blank line in its first 64 KiB, a bad status
 * or header line, a missing or repeated length, a length that differs from the body, or a missing
 * receipt time. StripFraming, Serialize and Parse share one list of framing names, so what is
 * dropped on write is also dropped on read.
 */
#include "net/httpcache/stored_response.h"

#include <charconv>

#include "base/format.h"
#include "base/strings.h"

namespace orvane::httpcache {
namespace {

using base::EqualFoldAscii;

// Only this much is searched for the blank line, so an overlong head is reported as corrupt
// instead of being scanned to the end.
constexpr size_t kMaxHeadBytes = 64 * 1024;

// Names are compared ignoring ASCII case. The receipt field counts as framing, so Serialize writes
// it once, from `received`, and never copies it from the header.
bool IsFraming(std::string_view name) {
  return EqualFoldAscii(name, "Content-Length") || EqualFoldAscii(name, "Transfer-Encoding") ||
         EqualFoldAscii(name, "Connection") || EqualFoldAscii(name, "Keep-Alive") || EqualFoldAscii(name, kReceivedField);
}

// A header name must be nonempty printable ASCII with no space or colon; control bytes and bytes
// 0x7F and above are refused.
bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (c <= ' ' || c >= 0x7F || c == ':') return false;
  }
  return true;
}

base::Error Corrupt(std::string_view what) {
  return base::Errorf("stored response: %s", what).WithKind(base::ErrorKind::kInvalidArgument);
}

// The whole of `s` must be non-negative decimal digits. The 18-digit cap keeps the value below
// 10^18, so it fits int64. For example "042" gives 42, while "4x" and "-1" give nullopt.
std::optional<int64_t> Number(std::string_view s) {
  int64_t v = 0;
  if (s.empty() || s.size() > 18) return std::nullopt;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

}  // namespace

net::http::Header StripFraming(const net::http::Header& header) {
  net::http::Header out;
  for (const auto& [name, value] : header.fields()) {
    if (!IsFraming(name)) out.Add(name, value);
  }
  return out;
}

// An estimate: body, status and each name and value, plus 4 bytes per field (the ": " and CRLF)
// and 64 bytes per response.
size_t StoredResponse::Footprint() const {
  size_t n = body.size() + status.size() + 64;
  for (const auto& [k, v] : header.fields()) n += k.size() + v.size() + 4;
  return n;
}

std::string Serialize(const StoredResponse& r) {
  std::string out = "HTTP/1.1 " + r.status + "\r\n";
  for (const auto& [name, value] : r.header.fields()) {
    if (IsFraming(name)) continue;
    out += name + ": " + value + "\r\n";
  }
  // The receipt time is stored as Unix seconds.
  out += base::Sprintf("%s: %d\r\n", kReceivedField, r.received.Unix());
  // The length is taken from the body itself, so Parse's length check holds for anything written
  // here.
  out += base::Sprintf("Content-Length: %d\r\n\r\n", r.body.size());
  out += r.body;
  return out;
}

base::Result<StoredResponse> Parse(std::string_view bytes) {
  size_t head_end = bytes.substr(0, kMaxHeadBytes).find("\r\n\r\n");
  if (head_end == std::string_view::npos) return base::Fail(Corrupt("no end of header"));
  // `head` keeps the CRLF of its last line, so every header line, the last one included, ends in
  // CRLF for the loop below. `body` is everything after the blank line.
  std::string_view head = bytes.substr(0, head_end + 2);
  std::string_view body = bytes.substr(head_end + 4);

  StoredResponse r;
  size_t eol = head.find("\r\n");
  std::string_view line = head.substr(0, eol);
  // The line must start with "HTTP/1.1 " or "HTTP/1.0 ", then three digits at offsets 9 to 11,
  // then a space if the line goes on. For example "HTTP/1.1 200 OK" gives code 200 and status "200
  // OK".
  if (!(line.starts_with("HTTP/1.1 ") || line.starts_with("HTTP/1.0 ")) || line.size() < 12 || !Number(line.substr(9, 3)) ||
      (line.size() > 12 && line[12] != ' ')) {
    return base::Fail(Corrupt("bad status line"));
  }
  r.status_code = static_cast<int>(*Number(line.substr(9, 3)));
  // Three digits also allow 000 to 099, which are refused here.
  if (r.status_code < 100) return base::Fail(Corrupt("bad status line"));
  r.status = std::string(line.substr(9));
  head.remove_prefix(eol + 2);

  std::optional<int64_t> length, received;
  while (!head.empty()) {
    eol = head.find("\r\n");
    line = head.substr(0, eol);
    head.remove_prefix(eol + 2);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return base::Fail(Corrupt("bad header line"));
    std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    for (unsigned char c : value) {
      if (c < ' ' && c != '\t') return base::Fail(Corrupt("bad header line"));
    }
    if (EqualFoldAscii(name, "Content-Length")) {
      // A second Content-Length is corrupt even when it equals the first.
      if (length) return base::Fail(Corrupt("two lengths"));
      length = Number(value);
      if (!length) return base::Fail(Corrupt("bad length"));
    } else if (EqualFoldAscii(name, kReceivedField)) {
      // An unparsable receipt leaves `received` empty, which is reported below as no receipt time.
      // A repeated field keeps the last one.
      received = Number(value);
    } else if (!IsFraming(name)) {
      r.header.Add(name, value);
    }
  }
  if (!length) return base::Fail(Corrupt("no length"));
  if (static_cast<uint64_t>(*length) != body.size()) return base::Fail(Corrupt("body length differs from its header"));
  if (!received) return base::Fail(Corrupt("no receipt time"));
  r.received = base::Time::FromUnix(*received);
  r.body = std::string(body);
  return r;
}

}  // namespace orvane::httpcache
