/*
 * Implements Client. Do checks the URL, then calls RoundTrip once per hop, building each follow-up
 * request from a 3xx response. RoundTrip picks the proxy and gets a connection from Connect,
 * either a pooled idle one or a fresh dial that may pass through a proxy, a CONNECT tunnel and
 * TLS. It writes the request and parses the response head, retrying once on a fresh connection
 * when a reused one fails early. The body is a ConnBody that owns the PersistConn until the body
 * ends or closes, then hands it to the shared ConnPool through a weak pointer or closes it.
 */
#include "net/http/client.h"

#include "base/format.h"
#include "base/strings.h"
#include "net/conn/tcp_dialer.h"
#include "net/http/conn_pool.h"
#include "net/http/prefixed_conn.h"
#include "net/http/request_writer.h"
#include "net/http/response_parser.h"
#include "net/tls/client.h"

namespace orvane::net::http {
namespace {

using internal::ConnPool;
using internal::PersistConn;

constexpr auto kDefaultDialTimeout = std::chrono::seconds(30);
constexpr auto kDefaultKeepAlive = std::chrono::seconds(30);
// Redirect bodies up to this size are read so the connection can be reused.
constexpr size_t kMaxRedirectDrain = 2 * 1024;

// Prints methods the way Go capitalises them: characters after the first are lowercased and the
// first is kept, so "POST" gives "Post" and "get" stays "get".
std::string GoMethodName(std::string_view method) {
  std::string out(method);
  for (size_t i = 1; i < out.size(); ++i) out[i] = base::AsciiToLower(out[i]);
  return out;
}

// Basic credentials from a proxy URL's user information, if any.
std::string ProxyBasicAuth(const url::Url& proxy) {
  // A user with no password, or a password that is present but empty, still yields credentials:
  // user "u" alone encodes "u:".
  if (proxy.user.empty() && !proxy.has_password) return {};
  return "Basic " + base::Base64Encode(proxy.user + ":" + proxy.password);
}

// Whether a failed exchange on a reused connection may be sent again on a
// new one: the server closed the idle connection before answering.
bool Replayable(const Request& req) { return req.body == nullptr || req.content_length == 0 || req.get_body; }

}  // namespace

// A function-local static, so every call returns the same object and Do can recognise it with
// SameAs.
const base::Error& UseLastResponse() {
  static const base::Error err("net/http: use last response");
  return err;
}

struct Client::Impl {
  ClientOptions opts;
  base::Clock* clock;
  std::shared_ptr<ConnPool> pool;

  // Fills defaults once: the real clock, a TcpDialer and a pool sized from the options. The pool
  // is held by shared_ptr so that each ConnBody can refer to it weakly.
  explicit Impl(ClientOptions o) : opts(std::move(o)) {
    clock = opts.clock ? opts.clock : &base::RealClock();
    if (!opts.dial) {
      TcpDialer d;
      d.timeout = kDefaultDialTimeout;
      d.keep_alive = kDefaultKeepAlive;
      opts.dial = d.AsDialFunc();
    }
    internal::PoolLimits limits;
    limits.max_idle = opts.max_idle_conns;
    limits.max_idle_per_key = opts.max_idle_conns_per_host;
    limits.idle_timeout = opts.idle_conn_timeout;
    pool = std::make_shared<ConnPool>(limits, *clock);
  }

  base::Result<std::optional<url::Url>> ChooseProxy(const url::Url& target) {
    // No proxy function means a direct connection; an error from the function fails the request.
    if (!opts.proxy) return std::optional<url::Url>();
    return opts.proxy(target);
  }

  base::Result<ConnPtr> DialTls(const base::Context& ctx, ConnPtr raw, const std::string& host) {
    tls::ClientConfig config = opts.tls;
    // An empty server_name is filled in per call on a copy of the options' TLS settings, so the
    // shared options stay untouched.
    if (config.server_name.empty()) config.server_name = host;
    base::Context hctx = ctx;
    base::CancelFunc cancel;
    if (opts.tls_handshake_timeout > base::Duration::zero()) {
      std::tie(hctx, cancel) = base::Context::WithTimeout(ctx, opts.tls_handshake_timeout, *clock);
    }
    auto tconn = tls::Client(hctx, std::move(raw), config);
    // Read before cancel(), which would mark hctx done as well. It separates the handshake limit
    // firing from the caller's ctx ending, and only the former becomes the timeout error.
    bool timed_out = hctx.Done() && !ctx.Done();
    cancel();
    if (!tconn) {
      if (timed_out) return base::Fail(base::Error("net/http: TLS handshake timeout", base::ErrorKind::kTimeout));
      return base::Fail(tconn.error());
    }
    return ConnPtr(std::move(*tconn));
  }

  // Opens a tunnel to the target's "host:port" through the proxy on `conn`.
  base::Result<ConnPtr> ProxyConnect(const base::Context& ctx, ConnPtr conn, const url::Url& proxy,
                                     const url::Url& target) {
    const std::string authority = target.HostPortOrDefault();
    Header header;
    // A CONNECT-header hook decides the authorization itself (a user
    // without a password sends none; Negotiate replaces Basic).
    if (!opts.get_proxy_connect_header) {
      if (std::string auth = ProxyBasicAuth(proxy); !auth.empty()) header.Set("Proxy-Authorization", auth);
    }
    // Later Set calls replace earlier ones: the static proxy_connect_header overrides the Basic
    // credentials, and the hook's fields override both.
    for (const auto& [name, value] : opts.proxy_connect_header.fields()) header.Set(name, value);
    if (opts.get_proxy_connect_header) {
      auto extra = opts.get_proxy_connect_header(ctx, proxy, authority);
      if (!extra) return base::Fail(extra.error());
      for (const auto& [name, value] : extra->fields()) header.Set(name, value);
    }
    auto head = internal::ConnectRequestHead(target, header);
    if (!head) return base::Fail(head.error());
    if (auto e = conn->Write(ctx, *head)) return base::Fail(e);
    internal::ResponseParser parser(conn.get(), opts.max_response_header_bytes);
    Response resp;
    // A CONNECT reply carries no body, so only the head is parsed. The hook then sees it with an
    // empty body whose reads end at once.
    if (auto e = parser.ReadHeader(ctx, /*no_body=*/true, &resp)) return base::Fail(e);
    resp.body = EmptyBody();
    if (opts.on_proxy_connect_response) {
      if (auto e = opts.on_proxy_connect_response(ctx, proxy, authority, header, resp)) return base::Fail(e);
    }
    // Any status other than 200 fails, with the status text as the error.
    if (resp.status_code != 200) return base::Fail(base::Error(resp.status));
    std::string leftover = parser.TakeLeftover();
    // Bytes the parser read past the head already belong to the tunnel, so PrefixedConn replays
    // them before reading from conn.
    if (!leftover.empty()) return ConnPtr(std::make_unique<internal::PrefixedConn>(std::move(leftover), std::move(conn)));
    return conn;
  }

  base::Result<std::unique_ptr<PersistConn>> Connect(const base::Context& ctx, const url::Url& target,
                                                     const std::optional<url::Url>& proxy) {
    // Connections are pooled per proxy, scheme and host:port. With no proxy the key begins with
    // "|", so direct and proxied connections to one host never mix.
    std::string key = (proxy ? proxy->String() : std::string()) + "|" + target.scheme + "://" + target.HostPortOrDefault();
    // An idle connection that received bytes or was closed while idle is closed and skipped. The
    // loop ends at the first usable connection or when the pool is empty.
    while (auto pc = pool->Get(key)) {
      if (!pc->StirredWhileIdle()) return pc;
      pc->conn->Close();
    }

    ConnPtr conn;
    if (proxy) {
      if (proxy->scheme != "http" && proxy->scheme != "https") {
        return base::Fail(base::Errorf("proxyconnect: unsupported proxy scheme %q", proxy->scheme)
                              .WithKind(base::ErrorKind::kUnsupported));
      }
      auto raw = opts.dial(ctx, "tcp", proxy->HostPortOrDefault());
      if (!raw) return base::Fail(base::Errorf("proxyconnect tcp: %w", raw.error()));
      conn = std::move(*raw);
      if (proxy->scheme == "https") {
        auto t = DialTls(ctx, std::move(conn), proxy->host);
        if (!t) return base::Fail(base::Errorf("proxyconnect tcp: %w", t.error()));
        conn = std::move(*t);
      }
      // An http target reached through a proxy needs no tunnel: RoundTrip sends the request in
      // absolute form straight to the proxy.
      if (target.scheme == "https") {
        auto tunnel = ProxyConnect(ctx, std::move(conn), *proxy, target);
        if (!tunnel) return base::Fail(tunnel.error());
        conn = std::move(*tunnel);
      }
    } else {
      auto raw = opts.dial(ctx, "tcp", target.HostPortOrDefault());
      if (!raw) return base::Fail(raw.error());
      conn = std::move(*raw);
    }
    Conn* transport = nullptr;
    if (target.scheme == "https") {
      // Taken before conn is moved into DialTls, which leaves conn empty; for plain http it stays
      // null.
      transport = conn.get();
      auto t = DialTls(ctx, std::move(conn), target.host);
      if (!t) return base::Fail(t.error());
      conn = std::move(*t);
    }
    auto pc = std::make_unique<PersistConn>();
    pc->conn = std::move(conn);
    pc->transport = transport;
    pc->parser = std::make_unique<internal::ResponseParser>(pc->conn.get(), opts.max_response_header_bytes);
    pc->key = std::move(key);
    return pc;
  }

  base::Result<Response> RoundTrip(const base::Context& ctx, Request& req, const url::Url& target);
  static std::unique_ptr<Body> EmptyBody();
};

namespace {

class EmptyBodyImpl final : public Body {
 public:
  base::Result<size_t> Read(const base::Context&, std::span<char>) override { return base::Fail(base::EofError()); }
  void Close() override {}
};

// A body read from a kept connection. Reaching its end hands the connection
// back to the pool; closing it early closes the connection.
class ConnBody final : public Body {
 public:
  ConnBody(std::unique_ptr<PersistConn> pc, std::weak_ptr<ConnPool> pool, base::Context req_ctx, bool reusable)
      : pc_(std::move(pc)), pool_(std::move(pool)), req_ctx_(std::move(req_ctx)), reusable_(reusable) {}
  ~ConnBody() override { Close(); }

  // After kEof, further reads keep returning kEof; after an early Close they fail with kClosed.
  base::Result<size_t> Read(const base::Context& ctx, std::span<char> buf) override {
    if (!pc_) {
      if (eof_) return base::Fail(base::EofError());
      return base::Fail(base::Error("http: read on closed response body", base::ErrorKind::kClosed));
    }
    // Decoded bytes may be waiting; an ended context still wins.
    if (req_ctx_.Done() || ctx.Done()) {
      base::Error cause = req_ctx_.Done() ? req_ctx_.Err() : ctx.Err();
      Close();
      return base::Fail(cause);
    }
    // Both the caller's and the request's context end the read.
    auto [rctx, cancel] = base::Context::WithCancel(ctx);
    // The request's context cancels rctx through this registration, so a read blocked on the
    // connection ends when either context ends. The registration is reset before cancel(), so it
    // cannot fire later.
    base::OnDoneRegistration reg = req_ctx_.OnDone([c = cancel] { c(); });
    auto n = pc_->parser->ReadBody(rctx, buf);
    reg.Reset();
    // Read before cancel(), which would always mark rctx done.
    bool interrupted = rctx.Done();
    cancel();
    if (n) return n;
    if (base::Is(n.error(), base::ErrorKind::kEof)) {
      eof_ = true;
      // Reaching the end hands the connection back at once, without waiting for Close.
      Release();
      return n;
    }
    // An ended context names the cause; otherwise the read's own error
    // stands, as a context that has not ended has no error to give.
    base::Error cause = n.error();
    // A read ended by a context reports that context's error, preferring the request's; a plain
    // I/O failure keeps its own error.
    if (interrupted && req_ctx_.Done()) cause = req_ctx_.Err();
    else if (interrupted && ctx.Done()) cause = ctx.Err();
    Close();
    return base::Fail(cause);
  }

  void Close() override {
    if (!pc_) return;
    // A body whose bytes were all parsed is released even if the caller never saw kEof. Otherwise
    // the connection is closed, because unread bytes would be taken as the next response.
    if (pc_->parser->complete()) {
      Release();
      return;
    }
    pc_->conn->Close();
    pc_.reset();
  }

 private:
  void Release() {
    if (!pc_) return;
    std::unique_ptr<PersistConn> pc = std::move(pc_);
    auto pool = pool_.lock();
    // The connection is pooled only if keep-alive holds on both sides, the pool still exists, and
    // no bytes follow the response; in every other case it is closed.
    if (reusable_ && pool && pc->parser->keep_alive() && pc->parser->TakeLeftover().empty()) {
      pool->Put(std::move(pc));
    } else {
      pc->conn->Close();
    }
  }

  std::unique_ptr<PersistConn> pc_;
  std::weak_ptr<ConnPool> pool_;
  base::Context req_ctx_;
  bool reusable_;
  bool eof_ = false;
};

}  // namespace

std::unique_ptr<Body> Client::Impl::EmptyBody() { return std::make_unique<EmptyBodyImpl>(); }

base::Result<Response> Client::Impl::RoundTrip(const base::Context& ctx, Request& req, const url::Url& target) {
  if (auto e = internal::CheckFieldNames(req.header)) return base::Fail(e);
  auto proxy = ChooseProxy(target);
  if (!proxy) return base::Fail(proxy.error());
  bool close_after = req.close || opts.disable_keep_alives;
  internal::WriteOptions wopts;
  wopts.user_agent = opts.user_agent;
  wopts.close = close_after;
  // Without a tunnel the proxy sees the request itself, so the target goes in absolute form and
  // Basic proxy credentials travel in its header.
  if (*proxy && target.scheme == "http") {
    wopts.absolute_form = true;
    if (std::string auth = ProxyBasicAuth(**proxy); !auth.empty()) wopts.extra.Set("Proxy-Authorization", auth);
  }
  // HEAD responses carry no body, whatever their header says.
  bool no_body = req.method == "HEAD";

  for (int attempt = 0;; ++attempt) {
    if (ctx.Done()) return base::Fail(ctx.Err());
    auto pc = Connect(ctx, target, *proxy);
    if (!pc) return base::Fail(pc.error());
    bool reused = (*pc)->reused;
    // A kept connection the server has since closed fails at once; such an
    // exchange is sent once more on a fresh connection when it can be.
    auto retry = [&](const base::Error& e) {
      // A retry happens only on the first attempt over a reused connection that has received
      // nothing, with a body that can be produced again and no cancellation. For example, a pooled
      // connection the server has closed fails with nothing received, so attempt 1 calls Connect
      // again; since attempt is then 1, no third attempt follows.
      return reused && attempt == 0 && !ctx.Done() && !(*pc)->parser->received_any() && Replayable(req) &&
             !base::Is(e, base::ErrorKind::kCanceled) && !base::Is(e, base::ErrorKind::kDeadlineExceeded);
    };
    base::Error err = internal::WriteRequest(ctx, *(*pc)->conn, req, target, wopts);
    Response resp;
    if (!err) err = (*pc)->parser->ReadHeader(ctx, no_body, &resp);
    if (err) {
      (*pc)->conn->Close();
      // A context that has ended wins over the transport error it caused.
      if (ctx.Done()) return base::Fail(ctx.Err());
      if (retry(err)) {
        // The first attempt may have consumed the body, so get_body supplies a fresh one.
        if (req.body && req.get_body) req.body = req.get_body();
        continue;
      }
      return base::Fail(err);
    }
    // Reuse needs both sides: neither the request nor the options ask to close, and the server did
    // not send Connection: close.
    bool reusable = !close_after && !resp.header.HasToken("Connection", "close");
    // The body keeps ctx, so later body reads still end with the request's context.
    resp.body = std::make_unique<ConnBody>(std::move(*pc), pool, ctx, reusable);
    resp.url = target.String();
    return resp;
  }
}

Client::Client(ClientOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {}
// Idle connections are closed now. An open response body holds only a weak pool pointer, so once
// the pool is gone its connection is closed instead of pooled.
Client::~Client() { impl_->pool->CloseIdle(); }

const ClientOptions& Client::options() const { return impl_->opts; }
void Client::CloseIdleConnections() { impl_->pool->CloseIdle(); }
size_t Client::IdleConnCount() const { return impl_->pool->IdleCount(); }

base::Result<Response> Client::Get(const base::Context& ctx, std::string url) {
  return Do(ctx, Request("GET", std::move(url)));
}

base::Result<Response> Client::Do(const base::Context& ctx, Request request) {
  // Captures request by reference, so after request is replaced for a redirect the message names
  // the current hop's method.
  auto wrap = [&](const std::string& where, const base::Error& cause) {
    return base::Fail(base::Errorf("%s %q: %w", GoMethodName(request.method), where, cause));
  };
  auto target = url::Parse(request.url);
  if (!target) return wrap(request.url, target.error());
  if (target->scheme != "http" && target->scheme != "https") {
    return wrap(request.url, base::Errorf("unsupported protocol scheme %q", target->scheme));
  }
  if (target->host.empty()) return wrap(request.url, base::Error("http: no Host in request URL"));

  std::vector<std::string> via;
  for (;;) {
    auto resp = impl_->RoundTrip(ctx, request, *target);
    if (!resp) return wrap(target->Redacted(), resp.error());
    int code = resp->status_code;
    bool is_redirect = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
    std::string location = resp->header.Get("Location");
    if (!is_redirect || location.empty()) return resp;

    // Build the follow-up request the way browsers do.
    auto next_url = url::ResolveReference(*target, location);
    if (!next_url) {
      return wrap(target->Redacted(), base::Errorf("failed to parse Location header %q: %v", location, next_url.error()));
    }
    Request next;
    next.url = next_url->String();
    next.header = request.header;
    next.close = request.close;
    next.progress = request.progress;
    // 307 and 308 keep the method and body. A body can be sent again only through get_body;
    // without it the redirect response itself is returned.
    if (code == 307 || code == 308) {
      next.method = request.method;
      if (request.body && request.content_length != 0) {
        if (!request.get_body) return resp;  // cannot resend a streamed body
        next.body = request.get_body();
        next.get_body = request.get_body;
        next.content_length = request.content_length;
      }
    } else {
      // 301, 302 and 303 turn any method but GET and HEAD into GET, send no body, and drop the
      // body's headers.
      next.method = (request.method == "GET" || request.method == "HEAD") ? request.method : "GET";
      next.header.Del("Content-Type");
      next.header.Del("Content-Length");
    }
    // Credentials are kept only while the host matches, compared without regard to ASCII case.
    if (!base::EqualFoldAscii(next_url->host, target->host)) {
      for (const char* h : {"Authorization", "Www-Authenticate", "Cookie", "Cookie2"}) next.header.Del(h);
    }
    // via lists every URL already requested. With max_redirects 3, the third 3xx makes its size 3
    // and ends Do with the error, after three requests in all.
    via.push_back(target->String());

    base::Error verdict;
    if (impl_->opts.check_redirect) {
      verdict = impl_->opts.check_redirect(next, via);
    } else if (impl_->opts.max_redirects <= 0) {
      verdict = UseLastResponse();
    } else if (static_cast<int>(via.size()) >= impl_->opts.max_redirects) {
      verdict = base::Errorf("stopped after %d redirects", impl_->opts.max_redirects);
    }
    // The redirect response goes back with its body still open for the caller to read and close.
    if (verdict.SameAs(UseLastResponse())) return resp;
    // Read a little of the redirect's body so its connection can be reused.
    (void)ReadAtMost(ctx, *resp->body, kMaxRedirectDrain);
    resp->body->Close();
    if (verdict) return wrap(location, verdict);
    // Only HTTP is spoken here: another scheme would be dialled and sent an
    // HTTP request (a file: URL, an FTP server).
    if (next_url->scheme != "http" && next_url->scheme != "https") {
      return wrap(location, base::Errorf("unsupported protocol scheme %q", next_url->scheme));
    }
    request = std::move(next);
    target = std::move(next_url);
  }
}

}  // namespace orvane::net::http
