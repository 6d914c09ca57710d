#include "net/http/request_writer.h"

#include <vector>

#include "base/format.h"

namespace orvane::net::http::internal {
namespace {

constexpr size_t kBodyChunk = 32 * 1024;
// Small bodies go out in the same write as the head.
constexpr size_t kCoalesceLimit = 16 * 1024;

bool IsManagedField(std::string_view name) {
  return EqualFold(name, "Host") || EqualFold(name, "Content-Length") || EqualFold(name, "Transfer-Encoding") ||
         EqualFold(name, "Connection");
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

}  // namespace

std::string ConnectRequestHead(std::string_view authority, const Header& header) {
  std::string out = base::Sprintf("CONNECT %s HTTP/1.1\r\nHost: %s\r\n", authority, authority);
  for (const auto& [name, value] : header.fields()) {
    if (!value.empty() && !EqualFold(name, "Host")) AppendField(out, name, value);
  }
  out.append("\r\n");
  return out;
}

base::Error WriteRequest(const base::Context& ctx, Conn& conn, Request& request, const url::Url& target,
                         const WriteOptions& options) {
  std::string head;
  head.reserve(512);
  head.append(request.method);
  head.push_back(' ');
  head.append(options.absolute_form ? target.String(false) : target.RequestUri());
  head.append(" HTTP/1.1\r\n");
  AppendField(head, "Host", target.HostHeader());
  if (!request.header.Has("User-Agent") && !options.user_agent.empty()) {
    AppendField(head, "User-Agent", options.user_agent);
  }
  for (const auto& [name, value] : request.header.fields()) {
    if (value.empty() || IsManagedField(name)) continue;
    AppendField(head, name, value);
  }
  bool has_body = request.body != nullptr && request.content_length != 0;
  bool chunked = has_body && request.content_length < 0;
  if (chunked) {
    AppendField(head, "Transfer-Encoding", "chunked");
  } else if (has_body || MethodExpectsBody(request.method)) {
    AppendField(head, "Content-Length", std::to_string(has_body ? request.content_length : 0));
  }
  if (options.close) AppendField(head, "Connection", "close");
  for (const auto& [name, value] : options.extra.fields()) AppendField(head, name, value);
  head.append("\r\n");

  if (!has_body) return conn.Write(ctx, head);

  std::vector<char> buf(kBodyChunk);
  int64_t sent = 0;
  std::string out = std::move(head);
  for (;;) {
    auto n = request.body->Read(ctx, buf);
    if (!n) {
      if (!base::Is(n.error(), base::ErrorKind::kEof)) return n.error();
      break;
    }
    if (*n == 0) continue;
    if (request.progress) request.progress(static_cast<int64_t>(*n));
    sent += static_cast<int64_t>(*n);
    if (!chunked && sent > request.content_length) {
      return base::Errorf("http: ContentLength=%d with Body length %d", request.content_length, sent);
    }
    if (chunked) out.append(base::Sprintf("%x\r\n", *n));
    out.append(buf.data(), *n);
    if (chunked) out.append("\r\n");
    if (out.size() >= kCoalesceLimit) {
      if (auto e = conn.Write(ctx, out)) return e;
      out.clear();
    }
  }
  if (!chunked && sent != request.content_length) {
    return base::Errorf("http: ContentLength=%d with Body length %d", request.content_length, sent);
  }
  if (chunked) out.append("0\r\n\r\n");
  if (!out.empty()) return conn.Write(ctx, out);
  return {};
}

}  // namespace orvane::net::http::internal
