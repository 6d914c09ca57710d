/*
 * Serves HTTP/1.x on accepted connections. AcceptLoop starts a thread running Serve for each
 * connection from the listener. Serve feeds the bytes to an llhttp parser whose callbacks fill a
 * ParseState, pauses after each complete message, and hands the request and a ResponseWriter to
 * the handler. ResponseWriter frames whole, chunked and raw answers on the connection. mu_ guards
 * conns_, each Connection's finished flag and stopped_, and changed_ is signalled whenever the set
 * of open connections changes.
 */
#include "http_server.h"

#include <llhttp.h>

#include <algorithm>

#include "base/strings.h"

namespace orvane::sim {
namespace {

// Size of the stack buffer Serve reads into; a request larger than this arrives over several reads
// and is parsed piece by piece.
constexpr size_t kReadBuffer = 16 * 1024;

// Codes not listed still get a well-formed status line, with "Status" as the phrase.
std::string_view ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

std::string JsonQuote(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += base::Sprintf("\\u%04x", static_cast<int>(c));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Collects one request from llhttp's callbacks.
struct ParseState {
  HttpRequest req;
  std::string field;
  bool in_value = false;
  bool done = false;
};

// Serve moves req out after each message, so every member is reset here before the next pipelined
// request is filled.
int OnMessageBegin(llhttp_t* p) {
  auto* s = static_cast<ParseState*>(p->data);
  s->req = HttpRequest{};
  s->field.clear();
  s->in_value = false;
  s->done = false;
  return 0;
}
int OnUrl(llhttp_t* p, const char* at, size_t n) {
  static_cast<ParseState*>(p->data)->req.target.append(at, n);
  return 0;
}
// A field callback that comes after a value starts a new header, so the previous name is dropped;
// otherwise it continues a name split across reads.
int OnHeaderField(llhttp_t* p, const char* at, size_t n) {
  auto* s = static_cast<ParseState*>(p->data);
  if (s->in_value) {
    s->field.clear();
    s->in_value = false;
  }
  s->field.append(at, n);
  return 0;
}
// The first value callback after a name adds the pair; later ones extend the same value.
int OnHeaderValue(llhttp_t* p, const char* at, size_t n) {
  auto* s = static_cast<ParseState*>(p->data);
  if (!s->in_value) {
    s->req.header.emplace_back(s->field, "");
    s->in_value = true;
  }
  s->req.header.back().second.append(at, n);
  return 0;
}
int OnBody(llhttp_t* p, const char* at, size_t n) {
  static_cast<ParseState*>(p->data)->req.body.append(at, n);
  return 0;
}
int OnMessageComplete(llhttp_t* p) {
  auto* s = static_cast<ParseState*>(p->data);
  s->done = true;
  s->req.method = llhttp_method_name(static_cast<llhttp_method_t>(llhttp_get_method(p)));
  // CONNECT ends parsing by itself (HPE_PAUSED_UPGRADE); other messages
  // pause here so each is dispatched before the next is parsed.
  return p->upgrade ? 0 : HPE_PAUSED;
}

// Built once on first use (a function-local static, so initialization is thread-safe) and shared
// by every connection's parser.
const llhttp_settings_t& Settings() {
  static const llhttp_settings_t settings = [] {
    llhttp_settings_t s;
    llhttp_settings_init(&s);
    s.on_message_begin = OnMessageBegin;
    s.on_url = OnUrl;
    s.on_header_field = OnHeaderField;
    s.on_header_value = OnHeaderValue;
    s.on_body = OnBody;
    s.on_message_complete = OnMessageComplete;
    return s;
  }();
  return settings;
}

}  // namespace

// A '%' not followed by two hex digits is kept literally: "%4" and "%zz" pass through unchanged,
// while "%41" becomes "A".
std::string PercentDecode(std::string_view s, bool plus_is_space) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && base::HexDigitValue(s[i + 1]) >= 0 && base::HexDigitValue(s[i + 2]) >= 0) {
      out += static_cast<char>(base::HexDigitValue(s[i + 1]) * 16 + base::HexDigitValue(s[i + 2]));
      i += 2;
    } else if (plus_is_space && s[i] == '+') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

// Linear scan in arrival order, so with repeated fields the first one wins.
std::string HttpRequest::Header(std::string_view name) const {
  for (const auto& [k, v] : header) {
    if (base::EqualFoldAscii(k, name)) return v;
  }
  return {};
}

// Returns the first matching pair; a key with no '=' gives "". For query "a=1&b=x+y",
// QueryValue("b") decodes the value with '+' as a space and returns "x y".
std::string HttpRequest::QueryValue(std::string_view name) const {
  std::string_view q = query;
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    size_t eq = pair.find('=');
    // Keys are decoded before comparing, so "n%61me=v" matches "name".
    if (PercentDecode(pair.substr(0, eq), true) != name) continue;
    return eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1), true);
  }
  return {};
}

base::Error ResponseWriter::Reply(int status, std::string_view content_type, std::string_view body) {
  // The status line echoes the client's version, so an HTTP/1.0 client gets "HTTP/1.0".
  std::string head = base::Sprintf("HTTP/1.%d %d %s\r\n", http10_ ? 0 : 1, status, ReasonPhrase(status));
  // A 204 carries no headers about a body and no body, even when a content type or body is passed.
  if (status != 204) {
    if (!content_type.empty()) head += base::Sprintf("Content-Type: %s\r\n", content_type);
    head += base::Sprintf("Content-Length: %d\r\n", body.size());
  }
  // HTTP/1.0 has no keep-alive by default here, so the header tells the client the server will
  // close.
  if (close_after_ || http10_) head += "Connection: close\r\n";
  head += "\r\n";
  if (status != 204) head.append(body);
  return conn_.Write(ctx_, head);
}

base::Error ResponseWriter::ReplyError(int status, std::string_view message) {
  return Reply(status, "application/json", "{\"Error\":" + JsonQuote(message) + "}\n");
}

// Always HTTP/1.1, because chunked encoding needs it. Marking close_after_ makes Serve drop the
// connection once the handler returns, since the stream is never resumed as keep-alive.
base::Error ResponseWriter::StartStream(int status, std::string_view content_type) {
  close_after_ = true;
  return conn_.Write(ctx_, base::Sprintf("HTTP/1.1 %d %s\r\nContent-Type: %s\r\nTransfer-Encoding: chunked\r\n\r\n",
                                         status, ReasonPhrase(status), content_type));
}

base::Error ResponseWriter::WriteChunk(std::string_view data) {
  // An empty chunk would be the zero-length chunk that ends the stream, so empty data writes
  // nothing. Sizes are hex: 300 bytes gives the prefix "12c".
  if (data.empty()) return {};
  std::string chunk = base::Sprintf("%x\r\n", data.size());
  chunk.append(data);
  chunk += "\r\n";
  return conn_.Write(ctx_, chunk);
}

base::Error ResponseWriter::EndStream() { return conn_.Write(ctx_, "0\r\n\r\n"); }

base::Error ResponseWriter::WriteRaw(std::string_view data) { return conn_.Write(ctx_, data); }

// finished is set under mu_ as Serve's last step. The entry stays in conns_ until AcceptLoop or
// Stop joins its thread.
struct HttpServer::Connection {
  net::ConnPtr conn;
  std::thread thread;
  bool finished = false;
};

HttpServer::HttpServer(std::unique_ptr<safesocket::Listener> listener, Handler handler, base::Logf logf)
    : listener_(std::move(listener)), handler_(std::move(handler)), logf_(std::move(logf)) {
}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Start() { acceptor_ = std::thread([this] { AcceptLoop(); }); }

// The early return on stopped_ makes repeated calls, including the one from the destructor, do
// nothing.
void HttpServer::Stop() {
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    stopped_ = true;
    // Closing every connection makes blocked reads and writes in Serve threads fail, so those
    // threads reach their end.
    for (auto& c : conns_) c->conn->Close();
  }
  cancel_();
  // Closing the listener makes Accept fail with kClosed, which ends AcceptLoop so it can be
  // joined.
  listener_->Close();
  if (acceptor_.joinable()) acceptor_.join();
  std::list<std::shared_ptr<Connection>> conns;
  {
    std::lock_guard lock(mu_);
    // Threads are joined outside mu_ because each Serve takes mu_ to set finished before
    // returning; joining while holding it would block forever.
    conns.swap(conns_);
  }
  for (auto& c : conns) {
    c->conn->Close();
    if (c->thread.joinable()) c->thread.join();
  }
}

size_t HttpServer::OpenConnections() {
  std::lock_guard lock(mu_);
  // Finished entries stay in conns_ until reaped, so they are filtered out rather than counted by
  // size.
  return std::ranges::count_if(conns_, [](const auto& c) { return !c->finished; });
}

bool HttpServer::AwaitOpenConnections(size_t n, const base::Context& ctx) {
  // Notifying under mu_ makes a cancel that lands between the predicate check and the wait still
  // wake the waiter.
  auto reg = ctx.OnDone([this] {
    std::lock_guard lock(mu_);
    changed_.notify_all();
  });
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] {
    return ctx.Done() ||
           static_cast<size_t>(std::ranges::count_if(conns_, [](const auto& c) { return !c->finished; })) == n;
  });
  // After waking, either the count matches or ctx ended; this is false only when ctx ended with
  // the count still different.
  return !ctx.Done() ||
         static_cast<size_t>(std::ranges::count_if(conns_, [](const auto& c) { return !c->finished; })) == n;
}

void HttpServer::AcceptLoop() {
  for (;;) {
    auto conn = listener_->Accept();
    if (!conn) {
      // Only a closed listener ends the loop; other accept errors are logged and accepting goes
      // on.
      if (base::Is(conn.error(), base::ErrorKind::kClosed)) return;
      base::Log(logf_, "accept: %v", conn.error());
      continue;
    }
    std::lock_guard lock(mu_);
    // Checked under mu_, so no connection is added after Stop has closed the ones it saw.
    if (stopped_) {
      (*conn)->Close();
      return;
    }
    // Reap connections whose threads have ended.
    for (auto it = conns_.begin(); it != conns_.end();) {
      // A finished flag seen under mu_ means Serve has already released the lock and only has to
      // return, so this join does not wait on the lock.
      if ((*it)->finished) {
        (*it)->thread.join();
        it = conns_.erase(it);
      } else {
        ++it;
      }
    }
    auto c = std::make_shared<Connection>();
    c->conn = std::move(*conn);
    conns_.push_back(c);
    changed_.notify_all();
    // The thread captures the shared_ptr, which keeps the Connection alive even after it is erased
    // from conns_.
    c->thread = std::thread([this, c] { Serve(*c); });
  }
}

void HttpServer::Serve(Connection& c) {
  llhttp_t parser;
  ParseState state;
  llhttp_init(&parser, HTTP_REQUEST, &Settings());
  parser.data = &state;
  // pending and before let raw cover a request that spans reads. With two pipelined requests A and
  // B in one read, the pause after A leaves used at len(A), so raw is A and B's bytes become the
  // next feed.
  std::string pending;  // bytes of the message being parsed, from its first byte
  std::string feed;     // bytes not yet given to the parser
  char buf[kReadBuffer];
  bool open = true;
  while (open) {
    if (feed.empty()) {
      auto n = c.conn->Read(ctx_, std::span<char>(buf, sizeof(buf)));
      if (!n) break;
      feed.assign(buf, *n);
    }
    const size_t before = pending.size();
    pending += feed;
    // Returns HPE_OK when all bytes were consumed without finishing a message, and a pause code
    // when one ended.
    llhttp_errno_t err = llhttp_execute(&parser, feed.data(), feed.size());
    if (err == HPE_OK) {
      feed.clear();
      continue;
    }
    // On a parse error the connection gets a 400 and is closed, since the byte stream can no
    // longer be split into requests.
    if (err != HPE_PAUSED && err != HPE_PAUSED_UPGRADE) {
      base::Log(logf_, "bad request: %s", llhttp_get_error_reason(&parser));
      ResponseWriter w(*c.conn, ctx_, false);
      (void)w.Reply(400, "text/plain", "bad request\n");
      break;
    }
    // The pause position tells how much of feed belongs to this message; the rest belongs to the
    // next one.
    const size_t used = static_cast<size_t>(llhttp_get_error_pos(&parser) - feed.data());
    HttpRequest req = std::move(state.req);
    req.raw = pending.substr(0, before + used);
    std::string rest = feed.substr(used);
    pending.clear();
    feed = std::move(rest);
    size_t q = req.target.find('?');
    req.path = req.target.substr(0, q);
    if (q != std::string::npos) req.query = req.target.substr(q + 1);
    const bool http10 = llhttp_get_http_major(&parser) == 1 && llhttp_get_http_minor(&parser) == 0;
    ResponseWriter w(*c.conn, ctx_, http10);
    // CONNECT, HTTP/1.0 without keep-alive, or "Connection: close" all end the connection after
    // this request.
    if (err == HPE_PAUSED_UPGRADE || !llhttp_should_keep_alive(&parser)) w.CloseAfter();
    handler_(req, w);
    if (w.close_after()) break;
    // Resuming is needed before the parser accepts the bytes left in feed on the next iteration.
    llhttp_resume(&parser);
  }
  // Reached on read failure, parse error or close_after; the connection is closed before being
  // marked finished so waiters in AwaitOpenConnections see it gone.
  c.conn->Close();
  std::lock_guard lock(mu_);
  c.finished = true;
  changed_.notify_all();
}

}  // namespace orvane::sim
