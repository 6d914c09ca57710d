/*
 * Builds the HTTP/1.1 request head in one string and writes it, then the body, to a Conn. Host and
 * field-name checks run first, so nothing reaches the connection on bad input. Host,
 * Content-Length, Transfer-Encoding and Connection come only from the writer, never from the
 * request's header. A body of known length is counted against content_length, and a body of
 * unknown length is framed in chunks. ConnectRequestHead uses the same checks and field formatting
 * to build a tunnel request.
 */
#include "net/http/request_writer.h"

#include <vector>

#include "base/format.h"
#include "base/strings.h"

namespace orvane::net::http::internal {
namespace {

// Each body read asks for up to 32 KiB, so one chunk or one write carries at most that much body.
constexpr size_t kBodyChunk = 32 * 1024;
// Byte-string bodies up to this size go out in the same write as the head.
constexpr int64_t kCoalesceLimit = 16 * 1024;

bool IsManagedField(std::string_view name) {
  return base::EqualFoldAscii(name, "Host") || base::EqualFoldAscii(name, "Content-Length") || base::EqualFoldAscii(name, "Transfer-Encoding") ||
         base::EqualFoldAscii(name, "Connection");
}

bool MethodExpectsBody(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "PATCH";
}

void AppendField(std::string& out, std::string_view name, std::string_view value) {
  out.append(name);
  out.append(": ");
  // A field value never carries a line break onto the wire.
  for (char c : value) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
  out.append("\r\n");
}

base::Error CheckTargetHost(const url::Url& target) {
  if (target.host.empty() || url::CheckHost(target.host)) return base::Error("http: invalid Host header");
  return {};
}

// The absolute-form target: the URL without user information, which is
// never shown to a proxy, and without fragment.
std::string AbsoluteForm(const url::Url& target) { return target.scheme + "://" + target.HostHeader() + target.RequestUri(); }

}  // namespace

base::Error CheckFieldNames(const Header& header) {
  for (const auto& [name, value] : header.fields()) {
    if (!ValidFieldName(name)) return base::Errorf("net/http: invalid header field name %q", name);
  }
  return {};
}

base::Result<std::string> ConnectRequestHead(const url::Url& target, const Header& header) {
  if (auto e = CheckTargetHost(target)) return base::Fail(e);
  if (auto e = CheckFieldNames(header)) return base::Fail(e);
  std::string authority = target.HostPortOrDefault();
  std::string out = base::Sprintf("CONNECT %s HTTP/1.1\r\nHost: %s\r\n", authority, authority);
  for (const auto& [name, value] : header.fields()) {
    // Empty values are skipped, and a caller's Host is dropped because the line above already
    // wrote one.
    if (!value.empty() && !base::EqualFoldAscii(name, "Host")) AppendField(out, name, value);
  }
  out.append("\r\n");
  return out;
}

base::Error WriteRequest(const base::Context& ctx, Conn& conn, Request& request, const url::Url& target,
                         const WriteOptions& options) {
  if (auto e = CheckTargetHost(target)) return e;
  if (auto e = CheckFieldNames(request.header)) return e;
  if (auto e = CheckFieldNames(options.extra)) return e;
  std::string head;
  head.reserve(512);
  head.append(request.method);
  head.push_back(' ');
  head.append(options.absolute_form ? AbsoluteForm(target) : target.RequestUri());
  head.append(" HTTP/1.1\r\n");
  AppendField(head, "Host", target.HostHeader());
  // Has counts a field with an empty value, so Set("User-Agent", "") keeps the default out, and
  // the empty field itself is skipped below.
  if (!request.header.Has("User-Agent") && !options.user_agent.empty()) {
    AppendField(head, "User-Agent", options.user_agent);
  }
  for (const auto& [name, value] : request.header.fields()) {
    if (value.empty() || IsManagedField(name)) continue;
    AppendField(head, name, value);
  }
  // A body with content_length 0 counts as none and is never read.
  bool has_body = request.body != nullptr && request.content_length != 0;
  bool chunked = has_body && request.content_length < 0;
  if (chunked) {
    AppendField(head, "Transfer-Encoding", "chunked");
  } else if (has_body || MethodExpectsBody(request.method)) {
    AppendField(head, "Content-Length", std::to_string(has_body ? request.content_length : 0));
  }
  if (options.close) AppendField(head, "Connection", "close");
  // Extra fields are written last and unfiltered, even when their values are empty.
  for (const auto& [name, value] : options.extra.fields()) AppendField(head, name, value);
  head.append("\r\n");

  if (!has_body) return conn.Write(ctx, head);

  // A small byte-string body (its copy maker is set) is read at once and
  // sent with the head; a reader is never waited on before the head leaves.
  bool coalesce = request.get_body != nullptr && !chunked && request.content_length <= kCoalesceLimit;
  std::string out = std::move(head);
  if (!coalesce) {
    if (auto e = conn.Write(ctx, out)) return e;
    out.clear();
  }
  std::vector<char> buf(kBodyChunk);
  int64_t sent = 0;
  for (;;) {
    auto n = request.body->Read(ctx, buf);
    if (!n) {
      if (!base::Is(n.error(), base::ErrorKind::kEof)) return n.error();
      break;
    }
    // An empty read produces no chunk, because a zero-size chunk would end the body.
    if (*n == 0) continue;
    if (request.progress) request.progress(static_cast<int64_t>(*n));
    sent += static_cast<int64_t>(*n);
    // Too many bytes fail the request before the excess is written.
    if (!chunked && sent > request.content_length) {
      return base::Errorf("http: ContentLength=%d with Body length %d", request.content_length, sent);
    }
    // Chunk sizes are written in hex, so a 4,096-byte read gives "1000\r\n".
    if (chunked) out.append(base::Sprintf("%x\r\n", *n));
    out.append(buf.data(), *n);
    if (chunked) out.append("\r\n");
    if (!coalesce) {
      if (auto e = conn.Write(ctx, out)) return e;
      out.clear();
    }
  }
  // A short body is found only at end of input; when streaming, the earlier bytes have already
  // been sent.
  if (!chunked && sent != request.content_length) {
    return base::Errorf("http: ContentLength=%d with Body length %d", request.content_length, sent);
  }
  // The zero-size chunk ends the body, with no trailer fields.
  if (chunked) out.append("0\r\n\r\n");
  // A coalesced request writes everything here. A streamed body of known length leaves out empty,
  // so nothing more is written.
  if (!out.empty()) return conn.Write(ctx, out);
  return {};
}

}  // namespace orvane::net::http::internal
